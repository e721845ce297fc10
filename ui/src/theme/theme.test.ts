import { describe, expect, test } from 'vitest';
import { contrastRatio, readableOn } from './contrast';
import { CORE, ETYMON, inkStyle, levelColor, sectionStyle } from './theme';
import { RATINGS } from '../screens/session/sessionRules';

describe('levelColor', () => {
  test.each([
    [1, 208.8], [2, 191.7], [3, 174.6], [4, 157.5], [5, 140.5], [6, 123.4],
    [7, 106.3], [8, 89.2], [9, 72.1], [10, 55.0], [11, 38.0], [12, 20.9],
  ])('level %i has the hue %f', (level, hue) => {
    expect(levelColor(level)).toBe(`hsl(${hue.toFixed(1)}, 55%, 60%)`);
  });

  test.each([[0, 1], [-3, 1], [13, 12], [99, 12]])('level %i takes the colour of level %i', (level, held) => {
    expect(levelColor(level)).toBe(levelColor(held));
  });
});

describe('sectionStyle', () => {
  test.each([
    ['コア1行', CORE],
    // The headings of a core-image entry, in their order.
    ['コアイメージ', CORE],
    ['語源の解剖', ETYMON],
    ['類語との境界線（ニュアンス）', 'rgb(60, 170, 170)'],
    ['派生語ネットワーク', 'rgb(95, 95, 190)'],
    ['実戦・使い方', 'rgb(220, 140, 50)'],
    ['実戦・TOEICポイント', 'rgb(220, 140, 50)'],
    ['多義マップ', 'rgb(160, 100, 210)'],
    ['用法', 'rgb(160, 100, 210)'],
    ['類語との違い', 'rgb(60, 170, 170)'],
    ['意味の境界', 'rgb(60, 170, 170)'],
    ['派生語', 'rgb(95, 95, 190)'],
    ['頻出チャンク', 'rgb(70, 160, 90)'],
    ['句動詞', 'rgb(80, 190, 160)'],
    ['実戦フレーズ', 'rgb(220, 140, 50)'],
    ['TOEIC頻出', 'rgb(220, 140, 50)'],
    ['辞書全義', 'rgb(140, 140, 150)'],
    ['メモ', 'rgb(140, 140, 150)'],
    // The first matching rule wins.
    ['句動詞・チャンク', 'rgb(70, 160, 90)'],
    ['コアと語源', CORE],
  ])('%s is coloured %s', (heading, colour) => {
    expect(sectionStyle(heading)).toBe(colour);
  });
});

describe('readable palette text', () => {
  test.each([
    // colour, surface, minimum, the colour that reaches it
    ['rgb(102, 92, 230)', '#fbfbfd', 4.5, 'rgb(102, 92, 230)'],
    ['rgb(160, 100, 210)', '#fbfbfd', 4.5, 'rgb(151, 85, 206)'],
    ['rgb(60, 170, 170)', '#1f1f25', 4.5, 'rgb(60, 170, 170)'],
    ['rgb(95, 95, 190)', '#1f1f25', 4.5, 'rgb(128, 128, 203)'],
    ['#ffffff', '#ffffff', 4.5, 'rgb(117, 117, 117)'],
  ])('%s on %s at %s:1 is %s', (colour, surface, minimum, readable) => {
    expect(readableOn(colour, surface, minimum)).toBe(readable);
    expect(contrastRatio(readable, surface)).toBeGreaterThanOrEqual(minimum);
  });

  test('a darkened colour keeps its hue', () => {
    const hue = (rgb: string) => {
      const [r, g, b] = rgb.match(/\d+/g)!.map(Number) as [number, number, number];
      return Math.round(Math.atan2(Math.sqrt(3) * (g - b), 2 * r - g - b) * 180 / Math.PI);
    };
    for (const colour of ['rgb(160, 100, 210)', 'rgb(60, 170, 170)', 'rgb(220, 140, 50)']) {
      expect(Math.abs(hue(readableOn(colour, '#fbfbfd', 4.5)) - hue(colour))).toBeLessThanOrEqual(2);
    }
  });

  const SURFACES = { '--ink-light': ['#fbfbfd', '#ffffff'], '--ink-dark': ['#17171b', '#1f1f25'] };
  const colours = [...new Set(['コア', '語源', '多義', '類語', '派生', 'チャンク', '句動詞', '実戦', '辞書']
    .map(sectionStyle).concat(RATINGS.map((rating) => rating.tint)))];
  test.each(colours)('text in %s reads at 4.5:1 on the window and the panel of both appearances', (colour) => {
    const style = inkStyle(colour) as Record<string, string>;
    for (const [token, surfaces] of Object.entries(SURFACES)) {
      for (const surface of surfaces) expect(contrastRatio(style[token]!, surface)).toBeGreaterThanOrEqual(4.5);
    }
  });
});
