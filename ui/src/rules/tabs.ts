// The keys of a tab list: the arrows move to the neighbour, wrapping round; Home and End
// to the first and the last. Any other key is not the tab list's.
export function tabAfterKey<T>(tabs: readonly T[], current: T, key: string): T | null {
  const at = tabs.indexOf(current);
  if (at < 0 || tabs.length === 0) return null;
  switch (key) {
    case 'ArrowRight': return tabs[(at + 1) % tabs.length]!;
    case 'ArrowLeft': return tabs[(at - 1 + tabs.length) % tabs.length]!;
    case 'Home': return tabs[0]!;
    case 'End': return tabs[tabs.length - 1]!;
    default: return null;
  }
}
