// The program's own rule for bold text: "**" pairs are matched here, within one line,
// rather than by the Markdown renderer, whose flanking rules reject a closer between a
// full-width bracket and a Japanese letter. Every client pairs them the same way.

export const STRONG_OPEN = '\uE000';
export const STRONG_CLOSE = '\uE001';

// Shortest non-empty run between two "**", never across a line terminator.
const PAIR = /\*\*([^\n\r\u2028\u2029]+?)\*\*/g;

// Marks every bold run with the two private-use markers. Markers already in the text are
// removed first, so the text cannot fake bold.
export function markStrong(text: string): string {
  const clean = text.replace(/[\uE000\uE001]/g, '');
  return clean
    .split('\n')
    .map((line) => line.replace(PAIR, `${STRONG_OPEN}$1${STRONG_CLOSE}`))
    .join('\n');
}

// Turns the markers into bold tags once the Markdown renderer has passed them through.
export function unmarkStrong(html: string): string {
  return html.replaceAll(STRONG_OPEN, '<strong>').replaceAll(STRONG_CLOSE, '</strong>');
}

export interface StrongSegment {
  text: string;
  strong: boolean;
}

// A short sentence cut into plain and bold pieces, without Markdown: for prompts that must
// not become paragraphs or lists. No piece is empty.
export function strongSegments(sentence: string): StrongSegment[] {
  const segments: StrongSegment[] = [];
  let strong = false;
  for (const piece of markStrong(sentence).split(/([\uE000\uE001])/)) {
    if (piece === STRONG_OPEN) strong = true;
    else if (piece === STRONG_CLOSE) strong = false;
    else if (piece !== '') segments.push({ text: piece, strong });
  }
  return segments;
}
