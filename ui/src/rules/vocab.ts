// The vocabulary-size screens' rules: the measurement's key table, the card's shape, and
// the number, day and trend formats. Pure; every figure comes rounded from the engine.
import type { VocabHeadline, VocabRecordFigures } from '../api/bridge.generated';
import { digitOf, quizInputReady } from './quiz';

export type VocabPhase = 'intro' | 'question' | 'result';

export type VocabKeyAction =
  | { action: 'none' }
  | { action: 'choose'; index: number }
  | { action: 'dontKnow' }
  | { action: 'quit' }
  | { action: 'close' };

const NONE: VocabKeyAction = { action: 'none' };

// Escape quits at once before the result (only answers are lost); answering and closing
// the result wait for the guard, so that a second press of the last key does nothing.
export function vocabKeyAction(phase: VocabPhase, key: string, repeat: boolean, msInPhase: number): VocabKeyAction {
  if (repeat) return NONE;
  const ready = quizInputReady(msInPhase);
  switch (phase) {
    case 'intro':
      return key === 'Escape' ? { action: 'quit' } : NONE;
    case 'question': {
      if (key === 'Escape') return { action: 'quit' };
      if (!ready) return NONE;
      const digit = digitOf(key, 4);
      if (digit !== null) return { action: 'choose', index: digit - 1 };
      return key === '0' ? { action: 'dontKnow' } : NONE;
    }
    case 'result':
      return key === 'Escape' && ready ? { action: 'close' } : NONE;
  }
}

export type VocabCardKind = 'before' | 'measured' | 'allLearned';

export interface VocabCardState {
  kind: VocabCardKind;
  showsLearned: boolean;
  canMeasure: boolean;
  opensDetail: boolean;
  showsDescription: boolean;
  showsCard: boolean;
}

// `learned` is the studied part in units of 1/10,000 word; `measurable` per level.
export function vocabCardState(hasRecord: boolean, unlearnedTotal: number, learned: number,
  measurable: readonly boolean[]): VocabCardState {
  const canMeasure = measurable.some(Boolean);
  if (!(unlearnedTotal > 0)) {
    return { kind: 'allLearned', showsLearned: true, canMeasure: false, opensDetail: hasRecord,
      showsDescription: false, showsCard: true };
  }
  if (hasRecord) {
    return { kind: 'measured', showsLearned: true, canMeasure, opensDetail: true, showsDescription: false,
      showsCard: true };
  }
  return { kind: 'before', showsLearned: learned > 0, canMeasure, opensDetail: false, showsDescription: canMeasure,
    showsCard: canMeasure || learned > 0 };
}

// Grouped by thousands with a comma: 5,700.
export function vocabNumber(n: number): string {
  const sign = n < 0 ? '-' : '';
  return sign + String(Math.trunc(Math.abs(n))).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

// "2026-10-06" as 2026年10月6日.
export function dayLabel(day: string): string {
  const [year, month, date] = day.split('-');
  return `${Number(year)}年${Number(month)}月${Number(date)}日`;
}

// A word count rounded for display; null is under 10 words.
export function shownText(words: number | null): string {
  return words === null ? '10語未満' : `約${vocabNumber(words)}語`;
}

// The range line under an estimate, or null when none is shown.
export function rangeText(range: VocabHeadline['range']): string | null {
  switch (range.kind) {
    case 'none': return null;
    case 'upTo': return `〜${vocabNumber(range.high)}語`;
    case 'between': return `${vocabNumber(range.low)}〜${vocabNumber(range.high)}語`;
  }
}

export const TREND_STEP = 1000;

export function daysBetween(from: string, to: string): number {
  const utc = (day: string) => { const [y, m, d] = day.split('-').map(Number); return Date.UTC(y!, m! - 1, d!); };
  return Math.round((utc(to) - utc(from)) / 86_400_000);
}

export interface TrendPoint {
  record: VocabRecordFigures;
  x: number;  // percent of the width
  estimate: number;  // percent from the top
  low: number;
  high: number;
}

export interface Trend {
  top: number;
  bottom: number;
  points: TrendPoint[];
}

// The trend of stored measurements, oldest first; null for fewer than two. Records of one
// day only (left by earlier versions) are spread evenly.
export function vocabTrend(records: readonly VocabRecordFigures[]): Trend | null {
  const sorted = [...records].sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0));
  if (sorted.length < 2) return null;
  const first = sorted[0]!.day;
  const span = daysBetween(first, sorted[sorted.length - 1]!.day);
  const bottom = Math.floor(Math.min(...sorted.map((r) => r.low)) / TREND_STEP) * TREND_STEP;
  const top = Math.max(bottom + TREND_STEP, Math.ceil(Math.max(...sorted.map((r) => r.high)) / TREND_STEP) * TREND_STEP);
  const y = (v: number) => ((top - v) / (top - bottom)) * 100;
  return {
    top,
    bottom,
    points: sorted.map((record, i) => ({
      record,
      x: span > 0 ? (daysBetween(first, record.day) / span) * 100 : (i / (sorted.length - 1)) * 100,
      estimate: y(record.estimate),
      low: y(record.low),
      high: y(record.high),
    })),
  };
}

function recordEstimateText(record: VocabRecordFigures): string {
  return record.estimate > 0 ? `約${vocabNumber(record.estimate)}語` : '100語未満';
}

// A dot's tooltip, with the record's raw day.
export function trendTooltip(record: VocabRecordFigures): string {
  const range = record.low > 0 ? `${vocabNumber(record.low)}〜${vocabNumber(record.high)}語` : `〜${vocabNumber(record.high)}語`;
  return `${record.day}: ${recordEstimateText(record)}（${range}）`;
}

// The plot's accessible name.
export function trendLabel(trend: Trend): string {
  return 'これまでの測定: ' + trend.points.map(({ record }) => `${dayLabel(record.day)} ${recordEstimateText(record)}`).join('、');
}
