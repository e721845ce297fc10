import { describe, expect, test } from 'vitest';
import { advanceKeyOwner, advancedKeyAction, type FocusedControl } from './advanced';
import type { Rating } from './quiz';

const ALL: Rating[] = [1, 2, 3, 4];
const MISS: Rating[] = [1, 2];

describe('advancedKeyAction', () => {
  test.each<[number, Rating[] | null, 'confirm' | 'pick', string, object]>([
    [5, null, 'confirm', '5', { action: 'choose', index: 4 }],
    [5, null, 'confirm', '6', { action: 'none' }],
    [3, null, 'confirm', '3', { action: 'choose', index: 2 }],
    [3, null, 'confirm', '4', { action: 'none' }],
    [4, null, 'confirm', '0', { action: 'dontKnow' }],
    [4, null, 'confirm', ' ', { action: 'none' }],
    [4, null, 'confirm', 'Enter', { action: 'none' }],
    [4, ALL, 'confirm', '4', { action: 'rate', rating: 4 }],
    [4, ALL, 'confirm', '1', { action: 'rate', rating: 1 }],
    [4, ALL, 'confirm', '5', { action: 'none' }],
    [4, ALL, 'confirm', '0', { action: 'none' }],
    [4, ALL, 'confirm', 'Enter', { action: 'next' }],
    [4, MISS, 'pick', '1', { action: 'pick', rating: 1 }],
    [4, MISS, 'pick', '2', { action: 'pick', rating: 2 }],
    [4, MISS, 'pick', '3', { action: 'none' }],
    [4, MISS, 'pick', '4', { action: 'none' }],
    [4, MISS, 'pick', '0', { action: 'none' }],
    [4, MISS, 'pick', 'Enter', { action: 'next' }],
    [4, MISS, 'pick', ' ', { action: 'next' }],
  ])('%s options, choices %j, %s: %j gives %j', (count, choices, change, key, action) =>
    expect(advancedKeyAction(count, choices, change, key, false, 300)).toEqual(action));

  test.each([[true, 1000], [false, 299], [false, NaN]])('repeat %s at %s ms does nothing', (repeat, ms) => {
    expect(advancedKeyAction(5, null, 'confirm', '1', repeat, ms)).toEqual({ action: 'none' });
    expect(advancedKeyAction(4, MISS, 'pick', 'Enter', repeat, ms)).toEqual({ action: 'none' });
  });
});

test.each<[FocusedControl, string]>([
  ['quiz', 'button'], ['pickUnselected', 'button'], ['pickSelected', 'shortcut'], ['other', 'shortcut'],
])('Space and Enter on a %s control go to the %s', (focused, owner) => expect(advanceKeyOwner(focused)).toBe(owner));
