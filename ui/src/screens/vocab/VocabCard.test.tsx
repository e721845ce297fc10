import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import type { VocabOverview } from '../../api/commands';
import { MEASURE_INVITATION, VocabCard } from './VocabCard';

afterEach(cleanup);

type Levels = NonNullable<VocabOverview['measurable']>;
const ALL = new Array<boolean>(12).fill(true) as Levels;
const NONE = new Array<boolean>(12).fill(false) as Levels;
const RECORD = { day: '2026-10-06', estimate: 3400, low: 1800, high: 6100 };
const CURRENT = {
  headline: { estimate: 3400, range: { kind: 'between' as const, low: 1800, high: 6100 } },
  breakdown: { learned: 250, unlearned: 3200 },
  unmeasured: [11],
};

function overview(change: Partial<VocabOverview>): VocabOverview {
  return { day: '2026-10-07', dictSize: 12000, unlearnedTotal: 11000, learned: 0, learnedShown: null,
    measurable: ALL, records: [], current: null, ...change };
}

// What the card shows: its kind, its text and its buttons with whether each is enabled.
function shown(data: VocabOverview) {
  const { container } = render(<VocabCard overview={data} onMeasure={() => {}} onOpenDetail={() => {}} />);
  const card = container.querySelector('.vocab-card');
  if (!card) return null;
  const buttons = [...card.querySelectorAll('button')].map((b) => `${b.classList.contains('vocab-open') ? 'detail'
    : b.textContent}${b.disabled ? ' (disabled)' : ''}`);
  return { kind: card.getAttribute('data-kind'), busy: card.getAttribute('aria-busy'), text: card.textContent, buttons };
}

test.each([
  ['nothing studied, no record: the invitation', overview({}),
    { kind: 'before', busy: 'false', text: MEASURE_INVITATION + '語彙サイズを測る', buttons: ['語彙サイズを測る'] }],
  ['the index still being built: the same shape, the button disabled', overview({ measurable: null }),
    { kind: 'before', busy: 'true', text: MEASURE_INVITATION + '語彙サイズを測る', buttons: ['語彙サイズを測る (disabled)'] }],
  ['studied words, nothing askable', overview({ learned: 2_500_000, learnedShown: 250, measurable: NONE }),
    { kind: 'before', busy: 'false', text: '学んで覚えている語: 約250語', buttons: [] }],
  ['measured: the figures, the day and measuring again', overview({ records: [RECORD], current: CURRENT }),
    { kind: 'measured', busy: 'false', buttons: ['detail', 'もう一度測る'],
      text: '約3,400語1,800〜6,100語学んで覚えている分: 約250語まだ学んでいない語のうち、知っている分: 約3,200語'
        + '測り直すと、より確かになります最後に測った日: 2026年10月6日›もう一度測る' }],
  ['every word studied, with a record', overview({ unlearnedTotal: 0, learned: 5, learnedShown: null, records: [RECORD],
    current: CURRENT, measurable: NONE }),
  { kind: 'allLearned', busy: 'false', text: '学んで覚えている語: 10語未満›', buttons: ['detail'] }],
  ['every word studied, no record', overview({ unlearnedTotal: 0, learnedShown: 12000, learned: 120_000_000 }),
    { kind: 'allLearned', busy: 'false', text: '学んで覚えている語: 約12,000語', buttons: [] }],
])('%s', (_name, data, expected) => {
  expect(shown(data)).toEqual(expected);
});

test('nothing learned and nothing askable: no card', () => {
  expect(shown(overview({ measurable: NONE }))).toBeNull();
});
