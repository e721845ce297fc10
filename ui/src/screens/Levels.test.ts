import { describe, expect, test } from 'vitest';
import { visibleRows } from './Levels';

describe('the rows a level list draws', () => {
  test.each([
    // list top relative to the view, view height, rows -> [first, last)
    [100, 600, 1000, [0, 32]],
    [-44 * 500, 440, 1000, [480, 528]],
    [-44 * 995, 440, 1000, [976, 1000]],
    [0, 600, 0, [0, 0]],
    [800, 600, 1000, [0, 16]],  // below the view: one block of margin
  ])('top %i in a view of %i over %i rows', (top, height, count, expected) => {
    expect(visibleRows(top, height, count)).toEqual(expected);
  });

  test('a short scroll inside a block draws the same rows', () => {
    expect(visibleRows(-44 * 500 - 60, 440, 1000)).toEqual(visibleRows(-44 * 500, 440, 1000));
  });
});
