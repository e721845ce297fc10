import { describe, expect, test } from 'vitest';
import { backClickReady, isComposingKey, quizInputReady, quizKeyAction, quizPhase, type QuizPhase } from './quiz';

describe('the input guard', () => {
  test.each([
    [299.9, false], [300, true], [12000, true], [-1, false], [Infinity, false], [NaN, false], [0, false],
  ])('quizInputReady(%s) is %s', (ms, ready) => expect(quizInputReady(ms)).toBe(ready));

  test.each([
    [null, true], [100, false], [300, true], [-5, false], [NaN, false],
  ])('backClickReady(%s) is %s', (ms, ready) => expect(backClickReady(ms)).toBe(ready));
});

test.each([
  [{ isComposing: true, keyCode: 49 }, true],
  [{ isComposing: false, keyCode: 229 }, true],
  [{ isComposing: false, keyCode: 32 }, false],
])('isComposingKey(%o) is %s', (event, composing) => expect(isComposingKey(event)).toBe(composing));

test.each([
  [null, 'front'], [{ canChangeRating: true }, 'backCorrect'], [{ canChangeRating: false }, 'backFixed'],
])('quizPhase(%o) is %s', (outcome, phase) => expect(quizPhase(outcome)).toBe(phase));

describe('quizKeyAction', () => {
  const at = 300;
  test.each<[QuizPhase, string, object]>([
    ['front', '1', { action: 'choose', index: 0 }],
    ['front', '4', { action: 'choose', index: 3 }],
    ['front', '0', { action: 'dontKnow' }],
    ['front', 'Enter', { action: 'none' }],
    ['front', ' ', { action: 'none' }],
    ['front', '5', { action: 'none' }],
    ['front', 'a', { action: 'none' }],
    ['backCorrect', '1', { action: 'rate', rating: 1 }],
    ['backCorrect', '4', { action: 'rate', rating: 4 }],
    ['backCorrect', '0', { action: 'none' }],
    ['backCorrect', '5', { action: 'none' }],
    ['backCorrect', ' ', { action: 'next' }],
    ['backCorrect', 'Enter', { action: 'next' }],
    ['backFixed', '1', { action: 'none' }],
    ['backFixed', '4', { action: 'none' }],
    ['backFixed', '0', { action: 'none' }],
    ['backFixed', ' ', { action: 'next' }],
    ['backFixed', 'Enter', { action: 'next' }],
    ['backFixed', '5', { action: 'none' }],
  ])('%s: %j gives %j', (phase, key, action) => expect(quizKeyAction(phase, key, false, at)).toEqual(action));

  test.each<[QuizPhase, string, boolean, number]>([
    ['front', '3', false, 250],
    ['front', '3', false, 100],
    ['backCorrect', 'Enter', true, 5000],
    ['backFixed', ' ', false, NaN],
    ['backCorrect', '3', false, -1],
  ])('%s: %j (repeat %s) at %s ms does nothing', (phase, key, repeat, ms) =>
    expect(quizKeyAction(phase, key, repeat, ms)).toEqual({ action: 'none' }));
});
