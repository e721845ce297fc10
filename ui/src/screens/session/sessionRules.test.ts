import { expect, test } from 'vitest';
import { nextDueLabel, sessionAnnouncement, zoneAt, type ZoneScene } from './sessionRules';

test.each([
  [0, '今日'], [0.5, '今日'], [1, '明日'], [2, '2日後'], [12, '12日後'], [29, '29日後'], [30, '1か月後'], [45, '1か月後'],
  [364, '12か月後'], [365, '1.0年後'], [400, '1.1年後'], [3649, '10.0年後'], [3650, '10年後'], [4000, '10年後'],
])('nextDueLabel(%s) is %s', (days, label) => expect(nextDueLabel(days)).toBe(label));

const front: ZoneScene = { revealed: false, question: false, canUndo: true };
const back: ZoneScene = { revealed: true, question: false, canUndo: true };
const questionBack: ZoneScene = { revealed: true, question: true, canUndo: false };

test.each<[number, number, ZoneScene, object | null]>([
  [10, 50, front, { zone: 'undo' }],
  [10, 50, { ...front, canUndo: false }, null],
  [21.9, 50, back, { zone: 'undo' }],
  [22, 50, back, null],
  [72, 50, back, null],
  [90, 50, front, null],
  [90, 0, back, { zone: 'band', rating: 1 }],
  [90, 33, back, { zone: 'band', rating: 1 }],
  [90, 34, back, { zone: 'band', rating: 2 }],
  [90, 67, back, { zone: 'band', rating: 3 }],
  [90, 100, back, { zone: 'band', rating: 3 }],
  [90, 50, questionBack, { zone: 'next' }],
  [10, 50, questionBack, null],
])('a click at (%s, %s) of 100×100 hits %j', (x, y, scene, zone) => expect(zoneAt(x, y, 100, 100, scene)).toEqual(zone));

const scene = { finished: false, word: 'abandon', showsHeadword: true, position: 3, length: 20, result: null };
test.each([
  ['a new card: its headword and the count', scene, { word: 'abandon', text: '3 / 20' }],
  ['a question that hides its headword: the count only', { ...scene, showsHeadword: false }, { word: null, text: '3 / 20' }],
  ['an answered question: its result and answer', { ...scene, result: { heading: '不正解', answer: '正解は「捨てる」' } },
    { word: null, text: '不正解。正解は「捨てる」' }],
  ['a result without an answer line', { ...scene, result: { heading: '正解 — できた', answer: null } },
    { word: null, text: '正解 — できた' }],
  ['the end of the session', { ...scene, finished: true }, { word: null, text: '今日のセッション完了' }],
])('the live region: %s', (_, given, said) => {
  expect(sessionAnnouncement(given)).toEqual(said);
});
