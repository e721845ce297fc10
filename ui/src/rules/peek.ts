// The key and focus rules while word-family details are stacked over a review card.

export type PeekKeyAction = 'closePeek' | 'ignore' | 'pass';

// A closing key held down, or pressed again right after the last detail closed, must not
// reach the review as its undo (Backspace) or its close (Escape).
export function peekKeyAction(peeking: boolean, key: string, repeat: boolean, msSinceClosed: number | null,
  guardMs: number): PeekKeyAction {
  const closes = key === 'Escape' || key === 'Backspace';
  if (peeking) return closes && !repeat ? 'closePeek' : 'ignore';
  if (msSinceClosed !== null && !(Number.isFinite(msSinceClosed) && msSinceClosed >= guardMs)) return 'ignore';
  return closes && repeat ? 'ignore' : 'pass';
}

// Opened by key: back to its chip. By mouse: the remaining detail's back link, or no focus
// at all so that Space and Enter keep their review meanings.
export function peekFocusAfterClose(openedByKey: boolean, stillPeeking: boolean): 'chip' | 'back' | 'none' {
  if (openedByKey) return 'chip';
  return stillPeeking ? 'back' : 'none';
}
