import { expect, test } from 'vitest';
import { tabAfterKey } from './tabs';

const TABS = ['today', 'levels', 'stats', 'settings'] as const;

test.each([
  ['today', 'ArrowRight', 'levels'],
  ['settings', 'ArrowRight', 'today'],
  ['today', 'ArrowLeft', 'settings'],
  ['stats', 'ArrowLeft', 'levels'],
  ['stats', 'Home', 'today'],
  ['levels', 'End', 'settings'],
  ['levels', 'ArrowDown', null],
  ['levels', 'Enter', null],
  ['levels', 'a', null],
] as const)('from %s, %s goes to %s', (current, key, next) => {
  expect(tabAfterKey(TABS, current, key)).toBe(next);
});
