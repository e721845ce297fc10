// Palette constants and the colour rules every screen shares. The colour tokens
// themselves are CSS custom properties in theme.css.
import type { CSSProperties } from 'react';
import { readableOn } from './contrast';

export const ACCENT = 'rgb(102, 92, 230)';
export const CORE = 'rgb(92, 158, 230)';
export const ETYMON = 'rgb(217, 140, 64)';

const DICTIONARY_GREY = 'rgb(140, 140, 150)';

// First rule whose text the heading contains wins; containment absorbs the variants of
// the dictionary's headings.
const SECTION_RULES: ReadonlyArray<readonly [readonly string[], string]> = [
  [['コア'], CORE],
  [['語源'], ETYMON],
  [['多義', '用法'], 'rgb(160, 100, 210)'],
  [['類語', '境界'], 'rgb(60, 170, 170)'],
  [['派生'], 'rgb(95, 95, 190)'],
  [['チャンク'], 'rgb(70, 160, 90)'],
  [['句動詞'], 'rgb(80, 190, 160)'],
  [['実戦', 'TOEIC'], 'rgb(220, 140, 50)'],
  [['辞書'], DICTIONARY_GREY],
];

// The colour of a section, by its heading.
export function sectionStyle(heading: string): string {
  for (const [needles, colour] of SECTION_RULES) {
    if (needles.some((needle) => heading.includes(needle))) return colour;
  }
  return DICTIONARY_GREY;
}

// The colour of a level: blue at 1 through green and yellow to orange at 12.
export function levelColor(level: number): string {
  const t = (Math.min(12, Math.max(1, level)) - 1) / 11;
  const hue = (0.58 - 0.58 * t * 0.9) * 360;
  return `hsl(${hue.toFixed(1)}, 55%, 60%)`;
}

// The surfaces palette-coloured text sits on that are hardest to read against: the window
// in the light appearance, the panel in the dark one.
const LIGHT_SURFACE = '#fbfbfd';
const DARK_SURFACE = '#1f1f25';

// Text in a palette colour (with the class "ink"): the colour itself where it reads at 4.5:1,
// otherwise the same hue just dark (light appearance) or light (dark appearance) enough.
export function inkStyle(colour: string): CSSProperties {
  return {
    '--ink-light': readableOn(colour, LIGHT_SURFACE, 4.5),
    '--ink-dark': readableOn(colour, DARK_SURFACE, 4.5),
  } as CSSProperties;
}
