import { describe, expect, test } from 'vitest';
import type { QuizAnswer, ReviewCard, ReviewState, ReviewView } from '../../api/commands';
import type { QuestionOutcome, Rating } from '../../rules/quiz';
import { SessionModel, type KeyFocus, type KeyInput } from './sessionModel';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const record = (wordID: string, reps = 0): ReviewState => ({
  wordID, stability: 0, difficulty: 0, ease: 2.5, interval: 0, reps, lapses: 0,
  lastReview: null, nextReview: '2024-03-10', recent: [], updatedAt: 1,
});

const MEANING: ReviewCard = {
  form: 'meaning', speaksOnFront: true, speaksOnAnswer: false,
  question: { options: [{ id: 'a', text: 'あ' }, { id: 'b', text: 'い' }, { id: 'c', text: 'う' }, { id: 'd', text: 'え' }],
    correctIndex: 2 },
};

const NUANCE: ReviewCard = {
  form: 'advanced', speaksOnFront: false, speaksOnAnswer: true, leadSection: null,
  front: { heading: 'どの語の説明？', showsHeadword: false, promptHasEmphasis: true },
  question: { kind: 'nuance', prompt: '**x**', options: ['p', 'q', 'r', 's', 't'], correctIndex: 0, translation: null },
};

// An engine that keeps records in memory, grades by bumping reps, and answers questions by
// the card's correct index; every call is logged.
function memoryEngine(cards: Record<string, ReviewCard> = {}, due: string[] = []) {
  const records = new Map<string, ReviewState>();
  const log: string[] = [];
  const served: string[][] = [];
  const stateOf = (id: string) => records.get(id) ?? record(id);
  const engine = {
    records, log, served,
    view: async (wordID: string, backSeen: boolean): Promise<ReviewView> => {
      log.push(`view ${wordID} ${backSeen}`);
      const state = stateOf(wordID);
      return {
        word: { id: wordID, word: `${wordID}-word`, level: 1, ipa: '', kana: '', gloss: '', sections: [], example: '',
          toeic: null },
        intervals: [state.reps, state.reps + 1, state.reps + 2, state.reps + 3],
        card: backSeen ? null : cards[wordID] ?? null,
      };
    },
    grade: async (wordID: string, rating: Rating) => {
      log.push(`grade ${wordID} ${rating}`);
      const before = stateOf(wordID);
      records.set(wordID, { ...before, reps: before.reps + 1, recent: [...before.recent, rating], updatedAt: 2 });
      return before;
    },
    restore: async (state: ReviewState) => {
      log.push(`restore ${state.wordID} reps ${state.reps}`);
      records.set(state.wordID, { ...state, updatedAt: 99 });
      return null;
    },
    answer: async (wordID: string, answer: QuizAnswer, seconds: number | null): Promise<QuestionOutcome> => {
      log.push(`answer ${wordID} ${JSON.stringify(answer)} ${seconds}`);
      const card = cards[wordID]!;
      const correct = answer.kind === 'choice' && answer.index === card.question.correctIndex;
      if (card.form === 'advanced') {
        return correct
          ? { kind: 'correct', heading: '正解 — できた', note: null, answer: null, sentence: null, rating: 3,
            choices: [1, 2, 3, 4], change: 'confirm', hint: null }
          : { kind: 'incorrect', heading: '別の語でした', note: null, answer: 'この説明は p でした', sentence: null,
            rating: 2, choices: [1, 2], change: 'pick', hint: 'h' };
      }
      return correct
        ? { kind: 'correct', heading: '正解 — できた', note: null, answer: null, sentence: null, rating: 3,
          choices: [1, 2, 3, 4], change: 'confirm', hint: null }
        : { kind: 'incorrect', heading: '不正解 — もう一度', note: null, answer: null, sentence: null, rating: 1,
          choices: [], change: 'confirm', hint: null };
    },
    nextBatch: async (ids: string[], limit: number) => {
      served.push(ids);
      return due.filter((id) => !ids.includes(id)).slice(0, limit);
    },
    wordOf: async (id: string) => (await engine.view(id, true)).word,
  };
  return engine;
}

function session(queue: string[], engine = memoryEngine(), limit = 50) {
  let clock = 1000;
  const spoken: string[] = [];
  const model = new SessionModel(engine, queue, limit, () => clock, (text) => spoken.push(text));
  let closed = 0;
  const key = (k: string, more: Partial<KeyInput> = {}, focus: Partial<KeyFocus> = {}) =>
    model.onKey({ key: k, repeat: false, modified: false, isComposing: false, keyCode: 0, ...more },
      { onChip: false, control: 'other', ...focus }, () => { closed += 1; });
  return {
    model, engine, spoken, key,
    advance: (ms: number) => { clock += ms; },
    closed: () => closed,
  };
}

const ids = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix}${i}`);

describe('self-grading', () => {
  test('Space turns and Space grades 3 with no wait; digits on a front do nothing; the front is spoken', async () => {
    const s = session(['a', 'b']);
    s.model.start();
    await settle();
    expect(s.spoken).toEqual(['a-word']);
    expect(s.key('3').preventDefault).toBe(false);
    expect(s.model.revealed).toBe(false);
    expect(s.key(' ')).toEqual({ preventDefault: true, shortcut: true });
    expect(s.model.revealed).toBe(true);
    expect(s.model.backAt).toBeNull();
    s.key(' ');
    await settle();
    expect(s.engine.log).toContain('grade a 3');
    expect(s.model.index).toBe(1);
    expect(s.model.done).toBe(1);
    expect(s.spoken).toEqual(['a-word', 'b-word']);
  });

  test('holding Space on a front turns once and grades nothing', async () => {
    const s = session(['a']);
    s.model.start();
    await settle();
    s.key(' ');
    for (let i = 0; i < 5; i++) expect(s.key(' ', { repeat: true }).preventDefault).toBe(true);
    await settle();
    expect(s.model.revealed).toBe(true);
    expect(s.engine.log.filter((line) => line.startsWith('grade'))).toEqual([]);
  });

  test.each([
    [{ modified: true }], [{ isComposing: true }], [{ keyCode: 229 }],
  ])('a key with %o is left alone', async (more) => {
    const s = session(['a']);
    s.model.start();
    await settle();
    expect(s.key(' ', more).preventDefault).toBe(false);
    expect(s.model.revealed).toBe(false);
  });

  test('digits grade 1 to 4 on a back; the finished view shows at the end; Escape closes', async () => {
    const s = session(['a', 'b', 'c', 'd']);
    s.model.start();
    for (const digit of ['1', '2', '3', '4']) {
      await settle();
      s.key('Enter');
      s.key(digit);
    }
    await settle();
    expect(s.engine.log.filter((line) => line.startsWith('grade'))).toEqual(['grade a 1', 'grade b 2', 'grade c 3',
      'grade d 4']);
    expect(s.model.finished).toBe(true);
    s.key('Escape');
    expect(s.closed()).toBe(1);
  });

  test('undo restores the record from before the grade and shows its back self-graded, previews after the restore',
    async () => {
      const s = session(['a', 'b', 'c', 'd', 'e', 'f'], memoryEngine({ e: MEANING }));
      s.model.start();
      for (let i = 0; i < 4; i++) {
        await settle();
        s.key(' ');
        s.key(' ');
      }
      await settle();
      s.advance(400);
      s.key('3');  // answers e's question
      await settle();
      s.advance(400);
      s.key('3');  // commits 3
      await settle();
      expect(s.model.index).toBe(5);
      expect(s.key('Backspace').preventDefault).toBe(true);
      await settle();
      expect(s.model.index).toBe(4);
      expect(s.model.revealed).toBe(true);
      expect(s.model.card).toBeNull();
      expect(s.model.done).toBe(4);
      expect(s.engine.log.slice(-2)).toEqual(['restore e reps 0', 'view e true']);
      expect(s.engine.records.get('e')).toMatchObject({ reps: 0, recent: [], updatedAt: 99 });
      expect(s.model.view?.intervals).toEqual([0, 1, 2, 3]);
      s.key('2');
      await settle();
      expect(s.engine.records.get('e')).toMatchObject({ reps: 1, recent: [2] });
    });

  test('Backspace on the finished view returns to the last back; with no history it does nothing', async () => {
    const s = session(['a']);
    s.model.start();
    expect(s.model.undo()).toBe(false);
    await settle();
    s.key(' ');
    s.key(' ');
    await settle();
    expect(s.model.finished).toBe(true);
    s.key('Backspace');
    await settle();
    expect(s.model.finished).toBe(false);
    expect(s.model.revealed).toBe(true);
    expect(s.model.done).toBe(0);
    expect(s.model.undo()).toBe(false);
    expect(s.model.done).toBe(0);
  });

  test('an empty queue is finished at once with a count of 0', async () => {
    const s = session([]);
    s.model.start();
    await settle();
    expect(s.model.finished).toBe(true);
    expect(s.model.done).toBe(0);
  });
});

describe('batches', () => {
  test('done counts over batches: two batches of 50 and one undo give 99; the history stops at the batch', async () => {
    const first = ids('a', 50);
    const second = ids('b', 50);
    const s = session(first, memoryEngine({}, [...second, ...first]));
    s.model.start();
    const gradeAll = async () => {
      while (!s.model.finished) {
        await settle();
        s.key(' ');
        s.key(' ');
      }
      await settle();
    };
    await gradeAll();
    expect(s.model.more).toEqual(second);
    expect(s.engine.served.at(-1)).toEqual(first);
    expect(s.model.continueBatch()).toBe(true);
    await settle();
    expect(s.model.history).toEqual([]);
    expect(s.model.undo()).toBe(false);
    expect(s.model.index).toBe(0);
    await gradeAll();
    expect(s.model.done).toBe(100);
    s.key('Backspace');
    await settle();
    s.key('1');
    await settle();
    expect(s.model.done).toBe(100);
    s.model.undo();
    await settle();
    expect(s.model.done).toBe(99);
    s.model.index = s.model.queue.length;  // as if the learner left from the finished view
    expect(s.engine.served.at(-1)).toEqual([...first, ...second]);
  });

  test('a word graded again in the first batch is not offered in the further batch', async () => {
    const s = session(['a', 'b'], memoryEngine({}, ['a', 'c']));
    s.model.start();
    await settle();
    s.key(' ');
    s.key('1');
    await settle();
    s.key(' ');
    s.key('3');
    await settle();
    expect(s.model.more).toEqual(['c']);
  });
});

describe('question cards', () => {
  test('a meaning answer: 3 at 300 ms answers, 3 again 100 ms later is ignored, after 300 ms it commits できた',
    async () => {
      const s = session(['q', 'z'], memoryEngine({ q: MEANING }));
      s.model.start();
      await settle();
      s.advance(100);
      expect(s.key('3').preventDefault).toBe(false);
      s.advance(200);
      s.key('3');
      s.key('1');  // a second answer before the first has come back
      await settle();
      expect(s.engine.log.filter((line) => line.startsWith('answer'))).toEqual(['answer q {"kind":"choice","index":2} 0.3']);
      expect(s.model.result?.outcome.heading).toBe('正解 — できた');
      expect(s.model.backAt).toBe(1300);
      s.advance(100);
      s.key('3');
      expect(s.model.index).toBe(0);
      s.advance(200);
      s.key('3');
      await settle();
      expect(s.engine.log).toContain('grade q 3');
      expect(s.model.index).toBe(1);
    });

  test('the guard measures between the presses, not between their handling', async () => {
    const s = session(['q', 'z'], memoryEngine({ q: MEANING }));
    s.model.start();
    await settle();
    s.advance(400);
    s.key('3', { at: 1400 });
    await settle();
    s.advance(1000);  // the page was busy: the second press is handled a second later
    s.key('3', { at: 1500 });
    expect(s.model.index).toBe(0);
    s.key('3', { at: 1700 });
    await settle();
    expect(s.model.index).toBe(1);
  });

  test('a missed meaning question: digits do nothing and Space commits 1', async () => {
    const s = session(['q'], memoryEngine({ q: MEANING }));
    s.model.start();
    await settle();
    s.advance(500);
    s.key('1');
    await settle();
    s.advance(500);
    s.key('4');
    expect(s.model.index).toBe(0);
    s.key(' ');
    await settle();
    expect(s.engine.log).toContain('grade q 1');
  });

  test('a missed nuance question defaults to 2; 1 picks もう一度, 3 does nothing, Space commits 1', async () => {
    const s = session(['n'], memoryEngine({ n: NUANCE }));
    s.model.start();
    await settle();
    expect(s.spoken).toEqual([]);
    s.advance(300);
    s.key('5');
    await settle();
    expect(s.spoken).toEqual(['n-word']);
    expect(s.model.result?.picked).toBe(2);
    s.advance(300);
    s.key('1');
    expect(s.model.result?.picked).toBe(1);
    s.key('3');
    expect(s.model.result?.picked).toBe(1);
    s.key(' ');
    await settle();
    expect(s.engine.log).toContain('grade n 1');
  });

  test('Space on a focused question control is left to it, its auto-repeat suppressed', async () => {
    const s = session(['n'], memoryEngine({ n: NUANCE }));
    s.model.start();
    await settle();
    s.advance(300);
    s.model.answer({ kind: 'dontKnow' });
    await settle();
    s.advance(300);
    expect(s.key(' ', {}, { control: 'pickUnselected' })).toEqual({ preventDefault: false, shortcut: false });
    expect(s.key(' ', { repeat: true }, { control: 'quiz' })).toEqual({ preventDefault: true, shortcut: false });
    expect(s.model.confirmQuiz(4)).toBe(false);
    s.key('Enter', {}, { control: 'pickSelected' });
    await settle();
    expect(s.engine.log).toContain('grade n 2');
  });

  test('a word whose back was seen is asked no question when it comes back', async () => {
    const s = session(['q', 'q'], memoryEngine({ q: MEANING }));
    s.model.start();
    await settle();
    s.advance(300);
    s.key('0');
    await settle();
    s.advance(300);
    s.key(' ');
    await settle();
    expect(s.model.card).toBeNull();
    expect(s.engine.log.at(-1)).toBe('view q true');
  });
});

describe('family details', () => {
  test('Escape closes one detail, keys are withheld for 300 ms, then Space grades the back', async () => {
    const s = session(['a', 'k'], memoryEngine({ k: MEANING }));
    s.model.start();
    await settle();
    s.key(' ');
    await s.model.openKin('k', false);
    await s.model.openKin('m', false);
    expect(s.model.peek.map((entry) => entry.word.id)).toEqual(['k', 'm']);
    expect(s.key('1').preventDefault).toBe(false);
    expect(s.key('Escape', { repeat: true }).preventDefault).toBe(true);
    expect(s.model.peek).toHaveLength(2);
    s.key('Escape');
    s.key('Backspace');
    expect(s.model.peek).toEqual([]);
    expect(s.closed()).toBe(0);
    s.advance(200);
    expect(s.key(' ').preventDefault).toBe(true);
    expect(s.model.index).toBe(0);
    s.advance(100);
    s.key(' ');
    await settle();
    expect(s.engine.log).toContain('grade a 3');
    // k was opened as a family member: it is self-graded now, even with a question ready
    expect(s.model.card).toBeNull();
  });

  test('opening the reviewed word closes every detail; opening one on the trail rewinds to it', async () => {
    const s = session(['a']);
    s.model.start();
    await settle();
    s.key(' ');
    await s.model.openKin('b', true);
    await s.model.openKin('c', false);
    await s.model.openKin('b', false);
    expect(s.model.peek.map((entry) => entry.word.id)).toEqual(['b']);
    expect(s.model.peek[0]!.byKey).toBe(true);
    await s.model.openKin('a', false);
    expect(s.model.peek).toEqual([]);
    expect(s.model.revealed).toBe(true);
  });
});

describe('the next word', () => {
  test.each([
    { wait: 1000, shownAtOnce: true, views: ['view a false', 'view b false', 'view c false'] },
    { wait: 61_000, shownAtOnce: false, views: ['view a false', 'view b false', 'view b false', 'view c false'] },
  ])('is fetched while the front shows and shows at once after a grade unless it is older than a minute ($wait ms)',
    async ({ wait, shownAtOnce, views }) => {
      const s = session(['a', 'b', 'c']);
      s.model.start();
      await settle();
      s.model.fetchAhead();
      s.key(' ');
      s.advance(wait);
      await settle();
      s.key(' ');
      expect(s.model.view?.word.id ?? null).toBe(shownAtOnce ? 'b' : null);
      await settle();
      expect(s.model.view?.word.id).toBe('b');
      s.model.fetchAhead();
      expect(s.spoken).toEqual(['a-word', 'b-word']);
      expect(s.engine.log.filter((line) => line.startsWith('view'))).toEqual(views);
    });

  test('a word whose back was seen since it was fetched ahead is fetched again, self-graded', async () => {
    const s = session(['a', 'q'], memoryEngine({ q: MEANING }));
    s.model.start();
    await settle();
    s.model.fetchAhead();
    expect(await s.model.openKin('q', false)).toBe(true);
    s.model.closePeek();
    s.advance(400);
    s.key(' ');
    s.key(' ');
    expect(s.model.view).toBeNull();
    await settle();
    expect(s.model.card).toBeNull();
    // The third is the detail's word itself.
    expect(s.engine.log.filter((line) => line.startsWith('view'))).toEqual(['view a false', 'view q false', 'view q true',
      'view q true']);
  });

  test('keys pressed while the next word is on its way act on it in order once it shows', async () => {
    const s = session(['a', 'b', 'c']);
    s.model.start();
    expect(s.key(' ')).toEqual({ preventDefault: true, shortcut: true });
    expect(s.key('2')).toEqual({ preventDefault: true, shortcut: true });
    expect(s.key('x').preventDefault).toBe(false);
    await settle();
    await settle();
    expect(s.engine.log).toContain('grade a 2');
    expect(s.model.index).toBe(1);
    expect(s.model.view?.word.id).toBe('b');
    expect(s.model.revealed).toBe(false);
  });

  test('an undo drops the keys held for the word it replaces', async () => {
    const s = session(['a', 'b']);
    s.model.start();
    await settle();
    s.key(' ');
    s.key(' ');
    s.key('Backspace');
    s.key('1');  // held for a's back, shown again by the undo
    await settle();
    await settle();
    expect(s.engine.log.filter((line) => line.startsWith('grade'))).toEqual(['grade a 3', 'grade a 1']);
  });

  test('a question is not answered by a key pressed before it showed', async () => {
    const s = session(['q'], memoryEngine({ q: MEANING }));
    s.model.start();
    s.key('3');
    await settle();
    s.advance(400);
    await settle();
    expect(s.model.result).toBeNull();
    expect(s.engine.log.filter((line) => line.startsWith('answer'))).toEqual([]);
  });
});
