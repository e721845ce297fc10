// The trail of family members opened one from another, oldest first, the last being the
// word now open. Opening a word already in the trail cuts the trail back to it, so going
// back and forth never makes the back button pile up.
export function kinTrailAfterOpen(trail: readonly string[], next: string): string[] {
  const at = trail.indexOf(next);
  return at >= 0 ? trail.slice(0, at + 1) : [...trail, next];
}
