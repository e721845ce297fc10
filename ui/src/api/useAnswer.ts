// The answer of an engine call, asked again whenever one of `inputs` changes; null until the
// first answer. A late answer to an earlier ask is dropped.
import { useEffect, useState } from 'react';

export function useAnswer<T>(ask: () => Promise<T>, inputs: readonly unknown[]): T | null {
  const [answer, setAnswer] = useState<T | null>(null);
  useEffect(() => {
    let current = true;
    void ask().then((value) => { if (current) setAnswer(value); }, () => {});
    return () => { current = false; };
    // `ask` is a new function on every render; the inputs say when to ask again.
  }, inputs);
  return answer;
}
