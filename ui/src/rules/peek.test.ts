import { describe, expect, test } from 'vitest';
import { peekFocusAfterClose, peekKeyAction } from './peek';

describe('peekKeyAction', () => {
  test.each<[boolean, string, boolean, number | null, string]>([
    [true, 'Escape', false, null, 'closePeek'],
    [true, 'Backspace', false, null, 'closePeek'],
    [true, 'Escape', true, null, 'ignore'],
    [true, 'Backspace', true, null, 'ignore'],
    [true, '1', false, null, 'ignore'],
    [true, ' ', false, null, 'ignore'],
    [false, 'Enter', false, 200, 'ignore'],
    [false, 'Enter', false, 300, 'pass'],
    [false, 'Escape', false, 299, 'ignore'],
    [false, '1', false, -10, 'ignore'],
    [false, '1', false, NaN, 'ignore'],
    [false, 'Backspace', true, null, 'ignore'],
    [false, 'Escape', true, 5000, 'ignore'],
    [false, 'Backspace', false, null, 'pass'],
    [false, '3', false, null, 'pass'],
  ])('peeking %s, %j, repeat %s, %s ms since closing: %s', (peeking, key, repeat, ms, action) =>
    expect(peekKeyAction(peeking, key, repeat, ms, 300)).toBe(action));
});

test.each<[boolean, boolean, string]>([
  [true, true, 'chip'], [true, false, 'chip'], [false, true, 'back'], [false, false, 'none'],
])('closing a detail opened by key %s with details left %s focuses %s', (byKey, still, focus) =>
  expect(peekFocusAfterClose(byKey, still)).toBe(focus));
