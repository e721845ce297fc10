import { describe, expect, test } from 'vitest';
import {
  dayLabel, rangeText, shownText, trendLabel, trendTooltip, vocabCardState, vocabKeyAction, vocabNumber, vocabTrend,
  type VocabCardState, type VocabKeyAction, type VocabPhase,
} from './vocab';

const none: VocabKeyAction = { action: 'none' };
const quit: VocabKeyAction = { action: 'quit' };

describe('vocabKeyAction', () => {
  const cases: Array<[VocabPhase, string, boolean, number, VocabKeyAction]> = [
    ['intro', 'Escape', false, 0, quit],
    ['intro', '1', false, 5000, none],
    ['intro', '0', false, 5000, none],
    ['intro', 'Enter', false, 5000, none],
    ['question', '1', false, 300, { action: 'choose', index: 0 }],
    ['question', '4', false, 1000, { action: 'choose', index: 3 }],
    ['question', '4', false, 299, none],
    ['question', '0', false, 300, { action: 'dontKnow' }],
    ['question', '0', false, 100, none],
    ['question', '5', false, 1000, none],
    ['question', ' ', false, 1000, none],
    ['question', 'Enter', false, 1000, none],
    ['question', 'Escape', false, 0, quit],
    ['question', '2', true, 1000, none],
    ['question', 'Escape', true, 1000, none],
    ['question', '1', false, Number.NaN, none],
    ['result', 'Escape', false, 100, none],
    ['result', 'Escape', false, 300, { action: 'close' }],
    ['result', '1', false, 1000, none],
    ['result', 'Enter', false, 1000, none],
  ];
  test.each(cases)('%s, key %j, repeat %s, %d ms', (phase, key, repeat, ms, expected) => {
    expect(vocabKeyAction(phase, key, repeat, ms)).toEqual(expected);
  });
});

describe('vocabCardState', () => {
  const all = new Array<boolean>(12).fill(true);
  const nothing = new Array<boolean>(12).fill(false);
  const state = (kind: VocabCardState['kind'], showsLearned: boolean, canMeasure: boolean, opensDetail: boolean,
    showsDescription: boolean, showsCard: boolean): VocabCardState =>
    ({ kind, showsLearned, canMeasure, opensDetail, showsDescription, showsCard });
  const cases: Array<[string, boolean, number, number, boolean[], VocabCardState]> = [
    ['no record, nothing learned, all left', false, 12000, 0, all, state('before', false, true, false, true, true)],
    ['no record, something learned', false, 11000, 2_500_000, all, state('before', true, true, false, true, true)],
    ['no record, nothing askable, something learned', false, 5, 100, nothing, state('before', true, false, false, false, true)],
    ['no record, nothing askable, nothing learned: hidden', false, 5, 0, nothing, state('before', false, false, false, false, false)],
    ['no record, nothing unstudied left', false, 0, 0, nothing, state('allLearned', true, false, false, false, true)],
    ['a record, nothing unstudied left', true, 0, 9_000_000, nothing, state('allLearned', true, false, true, false, true)],
    ['a record, measurable', true, 100, 0, all, state('measured', true, true, true, false, true)],
    ['a record, nothing measurable', true, 100, 0, nothing, state('measured', true, false, true, false, true)],
  ];
  test.each(cases)('%s', (_name, hasRecord, unlearnedTotal, learned, measurable, expected) => {
    expect(vocabCardState(hasRecord, unlearnedTotal, learned, measurable)).toEqual(expected);
  });
});

describe('formats', () => {
  test.each([[0, '0'], [7, '7'], [999, '999'], [1000, '1,000'], [5700, '5,700'], [1234567, '1,234,567']])(
    'vocabNumber(%d) is %s', (n, text) => expect(vocabNumber(n)).toBe(text));
  test.each([['2026-10-06', '2026年10月6日'], ['2027-01-31', '2027年1月31日'], ['2026-12-01', '2026年12月1日']])(
    'dayLabel(%s) is %s', (day, text) => expect(dayLabel(day)).toBe(text));
  test.each([[null, '10語未満'], [10, '約10語'], [5700, '約5,700語'], [12000, '約12,000語']])(
    'shownText(%j) is %s', (words, text) => expect(shownText(words)).toBe(text));
  test.each([
    [{ kind: 'none', low: 0, high: 0 } as const, null],
    [{ kind: 'upTo', low: 0, high: 300 } as const, '〜300語'],
    [{ kind: 'between', low: 1800, high: 6100 } as const, '1,800〜6,100語'],
  ])('rangeText(%j) is %j', (range, text) => expect(rangeText(range)).toBe(text));
});

describe('vocabTrend', () => {
  const record = (day: string, estimate: number, low: number, high: number) => ({ day, estimate, low, high });

  test('one record draws nothing', () => {
    expect(vocabTrend([record('2026-10-06', 3400, 1800, 6100)])).toBeNull();
  });

  test('two records of different days span the width; the scale is in steps of 1,000', () => {
    // Newest first, as stored.
    const trend = vocabTrend([record('2026-10-16', 4000, 2500, 6100), record('2026-10-06', 3400, 1800, 5000)])!;
    expect(trend.bottom).toBe(1000);
    expect(trend.top).toBe(7000);
    expect(trend.points.map((p) => [p.record.day, p.x])).toEqual([['2026-10-06', 0], ['2026-10-16', 100]]);
    expect(trend.points[0]!.estimate).toBeCloseTo(((7000 - 3400) / 6000) * 100);
    expect(trendLabel(trend)).toBe('これまでの測定: 2026年10月6日 約3,400語、2026年10月16日 約4,000語');
  });

  test('a day between lies in proportion; records of one day are spread to both edges', () => {
    const trend = vocabTrend([record('2026-10-11', 0, 0, 300), record('2026-10-01', 0, 0, 300),
      record('2026-10-21', 0, 0, 300)])!;
    expect(trend.points.map((p) => p.x)).toEqual([0, 50, 100]);
    expect([trend.bottom, trend.top]).toEqual([0, 1000]);
    const sameDay = vocabTrend([record('2026-10-01', 100, 0, 300), record('2026-10-01', 200, 0, 300)])!;
    expect(sameDay.points.map((p) => p.x)).toEqual([0, 100]);
  });

  test.each([
    [record('2026-10-06', 3400, 1800, 6100), '2026-10-06: 約3,400語（1,800〜6,100語）'],
    [record('2026-10-06', 0, 0, 300), '2026-10-06: 100語未満（〜300語）'],
  ])('tooltip of %j', (r, text) => expect(trendTooltip(r)).toBe(text));
});
