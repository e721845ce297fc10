// The colour tokens of theme.css, light and dark, against their table.
import { readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';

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
