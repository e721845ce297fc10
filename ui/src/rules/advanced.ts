// The advanced questions' key rules: what a key means on a front or back, and whether
// Space and Enter belong to the focused control or are the session's shortcut.
import { digitOf, quizInputReady, type QuizKeyAction, type Rating } from './quiz';

export type AdvancedKeyAction = QuizKeyAction | { action: 'pick'; rating: Rating };

export type FocusedControl = 'quiz' | 'pickSelected' | 'pickUnselected' | 'other';

const NONE: AdvancedKeyAction = { action: 'none' };

// `choices` is null on the front (not answered yet).
export function advancedKeyAction(optionCount: number, choices: readonly Rating[] | null,
  change: 'confirm' | 'pick', key: string, repeat: boolean, msInPhase: number): AdvancedKeyAction {
  if (repeat || !quizInputReady(msInPhase)) return NONE;
  const confirms = key === ' ' || key === 'Enter';
  if (choices === null) {
    const digit = digitOf(key, optionCount);
    if (digit !== null) return { action: 'choose', index: digit - 1 };
    return key === '0' ? { action: 'dontKnow' } : NONE;
  }
  if (confirms) return { action: 'next' };
  const digit = digitOf(key, 4);
  if (digit === null || !choices.includes(digit as Rating)) return NONE;
  return change === 'pick' ? { action: 'pick', rating: digit as Rating } : { action: 'rate', rating: digit as Rating };
}

// After a mouse pick the focus stays on the picked side: if the key went to it, it would only
// press it again and never reach "next".
export function advanceKeyOwner(focused: FocusedControl): 'button' | 'shortcut' {
  return focused === 'quiz' || focused === 'pickUnselected' ? 'button' : 'shortcut';
}
