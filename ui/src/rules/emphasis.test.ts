import { describe, expect, test } from 'vitest';
import { markStrong, strongSegments, unmarkStrong } from './emphasis';

// Bold runs as [text] for readability: the markers turned into brackets.
const shown = (text: string) => markStrong(text).replaceAll('\uE000', '[').replaceAll('\uE001', ']');

describe('markStrong', () => {
  test.each([
    ['**a** and **b**', '[a] and [b]'],
    ['**x**y**z**', '[x]y[z]'],
    ['**a', '**a'],
    ['****', '****'],
    ['**a\nb**', '**a\nb**'],
    ['**a\r\nb**', '**a\r\nb**'],
    ['**a\u2028b**', '**a\u2028b**'],
    ['\uE000fake\uE001 **real**', 'fake [real]'],
    ['（**約束**）する**取り消す**', '（[約束]）する[取り消す]'],
    ['**a** **b', '[a] **b'],
    ['**a** b **c', '[a] b **c'],
    ['x ****y', 'x ****y'],
  ])('%j gives %j', (text, expected) => {
    expect(shown(text)).toBe(expected);
  });

  test('unmarkStrong turns the markers into bold tags', () => {
    expect(unmarkStrong(markStrong('**a** b'))).toBe('<strong>a</strong> b');
  });
});

describe('strongSegments', () => {
  test.each([
    ['plain text', [{ text: 'plain text', strong: false }]],
    ['**a**', [{ text: 'a', strong: true }]],
    ['x **a** y**b**', [{ text: 'x ', strong: false }, { text: 'a', strong: true }, { text: ' y', strong: false },
      { text: 'b', strong: true }]],
    ['\uE000\uE001', []],
    ['****', [{ text: '****', strong: false }]],
    ['**a** b **c', [{ text: 'a', strong: true }, { text: ' b **c', strong: false }]],
    ['x ****y', [{ text: 'x ****y', strong: false }]],
    ['**a\nb**', [{ text: '**a\nb**', strong: false }]],
  ])('%j', (sentence, expected) => {
    expect(strongSegments(sentence)).toEqual(expected);
  });
});
