// The colour tokens of theme.css, light and dark, against their table.
import { readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import { contrastRatio, parseColour } from './contrast';

// Read as text: the test runner does not load style sheets. Tests run from ui/.
const css = readFileSync('src/theme/theme.css', 'utf8');

function tokens(block: string): Map<string, string> {
  return new Map([...block.matchAll(/(--[a-z-]+):\s*([^;]+);/g)].map((m) => [m[1]!, m[2]!.trim()]));
}

const light = tokens(css.slice(css.indexOf(':root {'), css.indexOf('}')));
const darkStart = css.indexOf('@media (prefers-color-scheme: dark)');
const dark = new Map([...light, ...tokens(css.slice(darkStart, css.indexOf('}', darkStart)))]);

describe('colour tokens', () => {
  test.each([
    ['--accent', 'rgb(102, 92, 230)', 'rgb(102, 92, 230)'],
    ['--core', 'rgb(92, 158, 230)', 'rgb(92, 158, 230)'],
    ['--bg', '#fbfbfd', '#17171b'],
    ['--panel', '#ffffff', '#1f1f25'],
    ['--text', '#1c1c1f', '#eeeef2'],
    ['--muted', '#6b6b76', '#9a9aa6'],
    ['--line', 'rgba(0, 0, 0, .1)', 'rgba(255, 255, 255, .12)'],
  ])('%s is %s in light and %s in dark', (token, lightValue, darkValue) => {
    expect(light.get(token)).toBe(lightValue);
    expect(dark.get(token)).toBe(darkValue);
  });
});

// Composites a colour of the token table over a surface: "color-mix" washes and rgba rules.
const over = (colour: string, share: number, surface: string) => {
  const [a, b] = [parseColour(colour), parseColour(surface)];
  return `rgb(${a.map((v, i) => Math.round(v * share + b[i]! * (1 - share))).join(', ')})`;
};

describe('contrast of the tokens', () => {
  for (const [appearance, table] of [['light', light], ['dark', dark]] as const) {
    const token = (name: string) => table.get(name)!;
    test.each([
      ['--text', '--bg', 4.5],
      ['--muted', '--bg', 4.5],
      ['--muted', '--panel', 4.5],
      ['--accent-ink', '--bg', 4.5],
      ['--accent-ink', '--panel', 4.5],
      ['--danger-ink', '--bg', 4.5],
      ['--danger-ink', '--panel', 4.5],
      ['--focus-ring', '--bg', 3],
      ['--focus-ring', '--panel', 3],
      ['--focus-ring', '--accent', 3],
    ])(`${appearance}: %s on %s reaches %s:1`, (fore, back, minimum) => {
      expect(contrastRatio(token(fore), token(back))).toBeGreaterThanOrEqual(minimum);
    });
    test(`${appearance}: the selected tab and the core heading on their washes reach 4.5:1`, () => {
      expect(contrastRatio(token('--accent-ink'), over(token('--accent'), 0.16, token('--panel')))).toBeGreaterThanOrEqual(4.5);
      expect(contrastRatio(token('--core-ink'), over(token('--core'), 0.1, token('--bg')))).toBeGreaterThanOrEqual(4.5);
    });
  }
});
