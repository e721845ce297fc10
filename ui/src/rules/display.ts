// Display rules the Levels, Stats and Settings screens share: meters, counts, chart bars,
// one-line glosses and the speech rate.

// How far a meter is filled, 0 to 1: done of total, never dividing by zero.
export function meterFraction(done: number, total: number): number {
  return Math.min(1, Math.max(0, done / Math.max(1, total)));
}

// A count with thousands separators (12,024).
export function formatCount(count: number): string {
  return count.toLocaleString('en-US');
}

// A level as two digits with a leading zero (04, 12).
export function twoDigits(level: number): string {
  return String(level).padStart(2, '0');
}

export const CHART_HEIGHT = 110;
export const MIN_BAR = 2;

// Each bar's height: its share of the largest count (at least 1) of the full height, never
// below the minimum, so a chart of zeros still shows where its days are.
export function barHeights(counts: readonly number[], full = CHART_HEIGHT, minimum = MIN_BAR): number[] {
  const largest = Math.max(1, ...counts);
  return counts.map((count) => Math.max(minimum, (count / largest) * full));
}

// A chart column's tooltip.
export function barTooltip(date: string, count: number): string {
  return `${date}: ${count} 語`;
}

// The gloss as plain text on one line: the rich text's emphasis marks and line breaks go.
export function plainGloss(gloss: string): string {
  return gloss.replace(/\*\*/g, '').replace(/\s*\n\s*/g, ' ').trim();
}

// The speech rate with exactly two decimals.
export function rateText(rate: number): string {
  return `速さ: ${rate.toFixed(2)}`;
}
