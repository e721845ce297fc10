// The meaning quiz's input rules: the guard after a change of scene, composition keys, the
// phase of a question card and what each key means in it. Pure; callers pass the times.

import type { QuestionOutcome, Rating } from '../api/bridge.generated';

// What a question's back allows is the engine's QuestionOutcome, one shape for both forms.
export type { QuestionOutcome, Rating };

export const QUIZ_INPUT_GUARD_MS = 300;

export type QuizPhase = 'front' | 'backCorrect' | 'backFixed';

export type QuizKeyAction =
  | { action: 'none' }
  | { action: 'choose'; index: number }
  | { action: 'dontKnow' }
  | { action: 'next' }
  | { action: 'rate'; rating: Rating };

const NONE: QuizKeyAction = { action: 'none' };

// Ready only once the guard has passed; a negative, infinite or not-a-number time never is.
export function quizInputReady(ms: number): boolean {
  return Number.isFinite(ms) && ms >= QUIZ_INPUT_GUARD_MS;
}

// No wait when the back came by a key or an undo (null); else the guard since the back.
export function backClickReady(msSinceBack: number | null): boolean {
  return msSinceBack === null || quizInputReady(msSinceBack);
}

// The web view does not set the flag on the key press that confirms a composition, but
// reports the legacy code 229 for it.
export function isComposingKey(event: { isComposing: boolean; keyCode: number }): boolean {
  return event.isComposing || event.keyCode === 229;
}

export function quizPhase(outcome: { canChangeRating: boolean } | null): QuizPhase {
  if (outcome === null) return 'front';
  return outcome.canChangeRating ? 'backCorrect' : 'backFixed';
}

// The digit 1..max a key stands for, or null.
export function digitOf(key: string, max: number): number | null {
  if (key.length !== 1 || key < '1' || key > '9') return null;
  const digit = Number(key);
  return digit <= max ? digit : null;
}

export function quizKeyAction(phase: QuizPhase, key: string, repeat: boolean, msInPhase: number): QuizKeyAction {
  if (repeat || !quizInputReady(msInPhase)) return NONE;
  const digit = digitOf(key, 4);
  const confirms = key === ' ' || key === 'Enter';
  switch (phase) {
    case 'front':
      if (digit !== null) return { action: 'choose', index: digit - 1 };
      return key === '0' ? { action: 'dontKnow' } : NONE;
    case 'backCorrect':
      if (digit !== null) return { action: 'rate', rating: digit as Rating };
      return confirms ? { action: 'next' } : NONE;
    case 'backFixed':
      return confirms ? { action: 'next' } : NONE;
  }
}
