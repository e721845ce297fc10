// Every failure of every command the review session calls, as the learner meets it: the
// message, the ways on, and where each way leads. The engine fails on demand the way the
// application's fault hook does (the chosen calls of one command fail with one kind).
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';
import { CommandError } from '../../api/bridge';
import type { FailureKind, QuestionOutcome, ReviewState, ReviewView } from '../../api/commands';
import type { Rating } from '../../rules/quiz';
import { ReviewSession } from './ReviewSession';
import { SessionModel, type SessionEngine } from './sessionModel';

afterEach(cleanup);

const flush = () => act(async () => { await new Promise((resolve) => setTimeout(resolve, 0)); });
const press = async (key: string) => {
  fireEvent.keyDown(window, { key });
  await flush();
};
const click = async (name: string) => {
  fireEvent.click(screen.getByRole('button', { name }));
  await flush();
};

type Method = 'view' | 'grade' | 'restore' | 'answer' | 'nextBatch';

// Records in memory; `fault` makes calls of one method fail: the first `skip` run, the next
// `count` fail with `kind`, the rest run.
function engine(fault: { method: Method; kind: FailureKind; skip?: number; count?: number; forLearner?: string },
  card: ReviewView['card'] = null) {
  const reps = new Map<string, number>();
  const log: string[] = [];
  let skip = fault.skip ?? 0;
  let count = fault.count ?? 1;
  const failing = (method: Method) => {
    if (method !== fault.method) return false;
    if (skip > 0) { skip -= 1; return false; }
    if (count > 0) { count -= 1; return true; }
    return false;
  };
  const guard = <T,>(method: Method, run: () => T): Promise<T> => {
    if (failing(method)) {
      log.push(`${method} failed`);
      return Promise.reject(new CommandError(method, fault.kind, fault.forLearner ?? 'injected failure', !!fault.forLearner));
    }
    return Promise.resolve().then(run);
  };
  const state = (wordID: string): ReviewState => ({ wordID, stability: 0, difficulty: 0, ease: 2.5, interval: 0,
    reps: reps.get(wordID) ?? 0, lapses: 0, lastReview: null, nextReview: '2024-03-10', recent: [], updatedAt: 1 });
  const outcome: QuestionOutcome = { kind: 'correct', heading: '正解 — できた', note: null, answer: null, sentence: null,
    rating: 3, choices: [1, 2, 3, 4], change: 'confirm', hint: null };
  const e: SessionEngine = {
    view: (wordID, backSeen) => guard('view', () => {
      log.push(`view ${wordID}`);
      return {
        word: { id: wordID, word: `${wordID}-word`, level: 3, ipa: '', kana: '', gloss: '', sections: [], example: '',
          toeic: null },
        intervals: [1, 2, 3, 4 + (reps.get(wordID) ?? 0)] as [number, number, number, number],
        card: backSeen ? null : card,
      };
    }),
    grade: (wordID: string, rating: Rating) => guard('grade', () => {
      log.push(`grade ${wordID} ${rating}`);
      const before = state(wordID);
      reps.set(wordID, before.reps + 1);
      return before;
    }),
    restore: (restored) => guard('restore', () => {
      log.push(`restore ${restored.wordID} ${restored.reps}`);
      reps.set(restored.wordID, restored.reps);
      return null;
    }),
    answer: (wordID) => guard('answer', () => {
      log.push(`answer ${wordID}`);
      return outcome;
    }),
    nextBatch: () => guard('nextBatch', () => ['z']),
    wordOf: async () => null,
  };
  // From now on every call runs.
  const heal = () => { count = 0; };
  return { engine: e, log, reps, heal };
}

async function open(e: SessionEngine, queue: string[]) {
  let clock = 0;
  const model = new SessionModel(e, queue, 50, () => clock, () => {});
  render(<ReviewSession model={model} onClose={() => {}} speak={() => {}} sectionsExpanded kinFor={null} />);
  await flush();
  return { model, advance: (ms: number) => { clock += ms; } };
}

const alertText = () => screen.queryByRole('alert')?.querySelector('p')?.textContent ?? null;
const heading = () => screen.queryAllByRole('heading').map((h) => h.textContent).find((t) => t?.endsWith('-word'));

describe('a failed engine call in a review session', { timeout: 20000 }, () => {
  test.each([
    { method: 'view' as const, kind: 'storage' as const, way: '再試行', then: 'b-word',
      sees: 'この単語を表示できませんでした。記録を読み書きできません。空き容量を確認してください。' },
    { method: 'view' as const, kind: 'busy' as const, way: 'この単語をとばす', then: 'c-word',
      sees: 'この単語を表示できませんでした。準備中です。少し待ってから再試行してください。' },
    { method: 'view' as const, kind: 'internal' as const, way: 'Space', then: 'b-word',
      sees: 'この単語を表示できませんでした。再試行するか、先へ進んでください。' },
  ])('review_view × $kind for the second word: "$sees"; $way leads to $then', async ({ method, kind, way, then, sees }) => {
    // Every fetch of the second word fails (ahead of time and when it is due) until healed.
    const f = engine({ method, kind, skip: 1, count: Infinity });
    await open(f.engine, ['a', 'b', 'c']);
    await press(' ');
    await press(' ');
    expect(alertText()).toBe(sees);
    expect(heading()).toBeUndefined();
    f.heal();
    if (way === 'Space') await press(' ');
    else await click(way);
    expect(alertText()).toBeNull();
    expect(heading()).toBe(then);
    expect(f.log.filter((l) => l.startsWith('grade'))).toEqual(['grade a 3']);
  });

  test('review_grade × storage: the session goes on, the message stays; 再試行 sends the grade again', async () => {
    const f = engine({ method: 'grade', kind: 'storage' });
    await open(f.engine, ['a', 'b']);
    await press(' ');
    await press('4');
    expect(heading()).toBe('b-word');
    expect(alertText()).toBe('採点を記録できませんでした。記録を読み書きできません。空き容量を確認してください。');
    await click('再試行');
    expect(alertText()).toBeNull();
    expect(f.log).toContain('grade a 4');
  });

  test('review_grade × storage, then undo: the word comes back as the engine holds it, nothing restored', async () => {
    const f = engine({ method: 'grade', kind: 'storage' });
    const s = await open(f.engine, ['a', 'b']);
    await press(' ');
    await press('3');
    expect(alertText()).not.toBeNull();
    await press('Backspace');
    expect(alertText()).toBeNull();
    expect(heading()).toBe('a-word');
    expect(s.model.revealed).toBe(true);
    expect(screen.getAllByRole('button').filter((b) => b.classList.contains('grade'))).toHaveLength(4);
    expect(f.log.some((l) => l.startsWith('restore'))).toBe(false);
    await press('2');
    expect(f.log).toContain('grade a 2');
  });

  test('review_grade × storage, このまま続ける: the word stays ungraded and nothing is left to undo for it', async () => {
    const f = engine({ method: 'grade', kind: 'storage' });
    const s = await open(f.engine, ['a', 'b']);
    await press(' ');
    await press('3');
    await click('このまま続ける');
    expect(alertText()).toBeNull();
    expect(s.model.history).toHaveLength(0);
    expect(s.model.done).toBe(0);
    expect(heading()).toBe('b-word');
  });

  test('review_restore × storage: the undo says so; このまま続ける shows the word as the engine holds it', async () => {
    const f = engine({ method: 'restore', kind: 'storage' });
    await open(f.engine, ['a', 'b']);
    await press(' ');
    await press('4');
    await press('Backspace');
    expect(alertText()).toBe('1つ前に戻せませんでした。記録を読み書きできません。空き容量を確認してください。');
    await click('このまま続ける');
    expect(heading()).toBe('a-word');
    expect(screen.getAllByRole('button').filter((b) => b.classList.contains('grade'))).toHaveLength(4);
    expect(f.reps.get('a')).toBe(1);
  });

  test('review_restore × storage: 再試行 restores the record before the grade', async () => {
    const f = engine({ method: 'restore', kind: 'storage' });
    await open(f.engine, ['a', 'b']);
    await press(' ');
    await press('4');
    await press('Backspace');
    await click('再試行');
    expect(alertText()).toBeNull();
    expect(heading()).toBe('a-word');
    expect(f.reps.get('a')).toBe(0);
  });

  test('review_answer × internal: the question stays open; 再試行 judges the same answer', async () => {
    const card: ReviewView['card'] = { form: 'meaning', speaksOnFront: false, speaksOnAnswer: false,
      question: { options: ['あ', 'い', 'う', 'え'].map((text, i) => ({ id: `o${i}`, text })), correctIndex: 0 } };
    const f = engine({ method: 'answer', kind: 'internal' }, card);
    const s = await open(f.engine, ['a', 'b']);
    s.advance(1000);
    await press('1');
    expect(alertText()).toBe('答えを確かめられませんでした。再試行するか、先へ進んでください。');
    await click('再試行');
    expect(alertText()).toBeNull();
    expect(screen.getByText('正解 — できた', { selector: '.result-heading' })).toBeTruthy();
  });

  test('review_next_batch × busy at the end: said, and 再試行 offers the further batch', async () => {
    const f = engine({ method: 'nextBatch', kind: 'busy' });
    await open(f.engine, ['a']);
    await press(' ');
    await press('3');
    expect(alertText()).toBe('続きの単語を用意できませんでした。準備中です。少し待ってから再試行してください。');
    expect(screen.queryByRole('button', { name: 'この単語をとばす' })).toBeNull();
    await click('再試行');
    expect(screen.getByRole('button', { name: 'もう少しやる（1 語）' })).toBeTruthy();
  });

  test('a message the engine wrote for the learner is shown as it is', async () => {
    const f = engine({ method: 'view', kind: 'network', skip: 1, count: Infinity, forLearner: '通信に失敗しました' });
    await open(f.engine, ['a', 'b']);
    await press(' ');
    await press(' ');
    expect(alertText()).toBe('通信に失敗しました');
  });
});
