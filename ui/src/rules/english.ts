// English inside the dictionary's mixed Japanese and English text, found by its letters so
// that a screen reader can read each run with an English voice.

export interface LangRun {
  text: string;
  english: boolean;
}

// A Latin letter, then letters, digits, spaces and the punctuation of an English sentence,
// ending where the sentence could end: never on a space or an opening bracket.
const LETTER = 'A-Za-zÀ-ÖØ-öø-ÿ';
const RUN = new RegExp(`[${LETTER}](?:[${LETTER}0-9 '’\\-.,!?;:"“”()/&~]*[${LETTER}0-9.!?'’"”)])?`, 'g');

// The text cut into English and other runs, in order; no run is empty.
export function englishRuns(text: string): LangRun[] {
  const runs: LangRun[] = [];
  let at = 0;
  for (const match of text.matchAll(RUN)) {
    const start = match.index;
    let run = match[0];
    // A closing bracket belongs to the run only when the run opened it.
    while (run.endsWith(')') && (run.match(/\(/g)?.length ?? 0) < (run.match(/\)/g)?.length ?? 0)) run = run.slice(0, -1);
    if (start > at) runs.push({ text: text.slice(at, start), english: false });
    runs.push({ text: run, english: true });
    at = start + run.length;
  }
  if (at < text.length) runs.push({ text: text.slice(at), english: false });
  return runs;
}

// Wraps every English run in the text below `root` (outside elements already marked) in
// a `<span lang="en">`.
export function markEnglish(root: Node) {
  const document = root.ownerDocument ?? (root as Document);
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const texts: Text[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.parentElement?.closest('[lang="en"]')) texts.push(node as Text);
  }
  for (const node of texts) {
    const runs = englishRuns(node.data);
    if (!runs.some((run) => run.english)) continue;
    const pieces = document.createDocumentFragment();
    for (const run of runs) {
      if (!run.english) {
        pieces.append(run.text);
        continue;
      }
      const span = document.createElement('span');
      span.lang = 'en';
      span.textContent = run.text;
      pieces.append(span);
    }
    node.replaceWith(pieces);
  }
}
