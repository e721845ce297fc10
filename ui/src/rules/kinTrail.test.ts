import { expect, test } from 'vitest';
import { kinTrailAfterOpen } from './kinTrail';

test.each([
  [['X', 'A', 'B'], 'A', ['X', 'A']],
  [['X', 'A', 'B'], 'C', ['X', 'A', 'B', 'C']],
  [['X', 'A', 'B'], 'B', ['X', 'A', 'B']],
  [['A', 'B'], 'A', ['A']],
  [[], 'A', ['A']],
])('trail %j opening %s gives %j', (trail, next, expected) => {
  const before = [...trail];
  expect(kinTrailAfterOpen(trail, next)).toEqual(expected);
  expect(trail).toEqual(before);
});
