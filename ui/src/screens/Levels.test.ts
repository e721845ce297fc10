import { describe, expect, test } from 'vitest';
import { WORD_ROW_HEIGHT, visibleRows } from './Levels';

describe('the rows a level list draws', () => {
  test.each([
    // list top relative to the view, view height, rows -> [first, last)
    [100, 600, 1000, [0, Math.ceil(500 / WORD_ROW_HEIGHT) + 12]],
    [-44 * 500, 440, 1000, [488, 522]],
    [-44 * 995, 440, 1000, [983, 1000]],
    [0, 600, 0, [0, 0]],
    [800, 600, 1000, [0, 8]],  // below the view: only the overscan
  ])('top %i in a view of %i over %i rows', (top, height, count, expected) => {
    expect(visibleRows(top, height, count)).toEqual(expected);
  });
});
