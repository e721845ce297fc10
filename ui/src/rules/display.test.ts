import { describe, expect, test } from 'vitest';
import { barHeights, barTooltip, formatCount, meterFraction, plainGloss, rateText, twoDigits } from './display';
import { levelText } from '../components/Badges';

describe('screen display rules', () => {
  test.each([
    [0, 0, 0],
    [5, 0, 1],
    [0, 1000, 0],
    [250, 1000, 0.25],
    [1000, 1000, 1],
  ])('a meter of %i done out of %i is filled to %f', (done, total, fraction) => {
    expect(meterFraction(done, total)).toBe(fraction);
  });

  test('levels show as two digits', () => {
    expect([1, 4, 9, 10, 12].map(twoDigits)).toEqual(['01', '04', '09', '10', '12']);
    expect(levelText(3)).toBe('Lv.03');
    expect(levelText(12)).toBe('Lv.12');
  });

  test('counts carry thousands separators', () => {
    expect([0, 999, 1000, 12024, 1234567].map(formatCount)).toEqual(['0', '999', '1,000', '12,024', '1,234,567']);
  });

  test('a chart of zeros shows every bar at the 2-point minimum', () => {
    expect(barHeights(Array(30).fill(0))).toEqual(Array(30).fill(2));
  });

  test('bars are shares of the largest count, at least 2 points', () => {
    expect(barHeights([0, 1, 50, 100])).toEqual([2, 2, 55, 110]);
    expect(barHeights([1])).toEqual([110]);
  });

  test('a column tooltip names the day and the count', () => {
    expect(barTooltip('2026-12-17', 3)).toBe('2026-12-17: 3 語');
  });

  test('a gloss is shown as one plain line', () => {
    expect(plainGloss('【動】**行く**、進む\n【名】行くこと')).toBe('【動】行く、進む 【名】行くこと');
  });

  test('the speech rate shows two decimals', () => {
    expect([0.3, 0.42, 0.6, 0.555].map(rateText)).toEqual(['速さ: 0.30', '速さ: 0.42', '速さ: 0.60', '速さ: 0.56']);
  });
});
