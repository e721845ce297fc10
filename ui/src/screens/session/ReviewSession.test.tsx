import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';
import type { ReviewState, ReviewView } from '../../api/commands';
import type { Rating } from '../../rules/quiz';
import { ReviewSession } from './ReviewSession';
import { SessionModel, type SessionEngine } from './sessionModel';

afterEach(cleanup);

const flush = () => act(async () => { await new Promise((resolve) => setTimeout(resolve, 0)); });

const NUANCE = {
  form: 'advanced' as const, speaksOnFront: false, speaksOnAnswer: true, leadSection: null,
  front: { heading: 'どの語の説明？', showsHeadword: false, promptHasEmphasis: true },
  question: { kind: 'nuance' as const, prompt: '**見捨てる**こと', options: ['desert', 'abandon', 'quit'], correctIndex: 1,
    translation: null },
};

function engine(card: ReviewView['card'] = null): SessionEngine & { grades: string[] } {
  const grades: string[] = [];
  const reps = new Map<string, number>();
  const state = (wordID: string): ReviewState => ({ wordID, stability: 0, difficulty: 0, ease: 2.5, interval: 0,
    reps: reps.get(wordID) ?? 0, lapses: 0, lastReview: null, nextReview: '2024-03-10', recent: [], updatedAt: 1 });
  return {
    grades,
    view: async (wordID): Promise<ReviewView> => ({
      word: { id: wordID, word: `${wordID}-word`, level: 3, ipa: 'ipa', kana: '', gloss: `${wordID}の訳`,
        sections: [{ h: 'コア1行', body: 'core' }], example: '', toeic: null },
      intervals: [1, 12, 45, 400],
      card,
    }),
    grade: async (wordID: string, rating: Rating) => {
      grades.push(`${wordID} ${rating}`);
      const before = state(wordID);
      reps.set(wordID, before.reps + 1);
      return before;
    },
    restore: async (restored) => { reps.set(restored.wordID, restored.reps); return null; },
    answer: async () => { throw new Error('no questions here'); },
    nextBatch: async () => [],
    wordOf: async () => null,
  };
}

async function open(queue: string[], card: ReviewView['card'] = null) {
  const e = engine(card);
  const model = new SessionModel(e, queue, 50, () => performance.now(), () => {});
  let closed = 0;
  render(<ReviewSession model={model} onClose={() => { closed += 1; }} speak={() => {}} sectionsExpanded
    kinFor={null} />);
  await flush();
  return { engine: e, model, closed: () => closed };
}

const press = async (key: string) => {
  fireEvent.keyDown(window, { key });
  await flush();
};

describe('the review session screen', { timeout: 20000 }, () => {
  test('a front, then the back with the grade buttons and their interval labels', async () => {
    await open(['a', 'b']);
    expect(screen.getByRole('heading', { name: 'a-word' })).toBeTruthy();
    expect(screen.getByText('1 / 2', { selector: '.count' })).toBeTruthy();
    expect(screen.getByRole('button', { name: /めくる/ })).toBeTruthy();
    expect((screen.getByRole('button', { name: '↩ 1つ戻る' }) as HTMLButtonElement).disabled).toBe(true);
    await press(' ');
    const labels = screen.getAllByRole('button').filter((b) => b.classList.contains('grade'))
      .map((b) => b.querySelector('.grade-interval')?.textContent);
    expect(labels).toEqual(['明日', '12日後', '1か月後', '1.1年後']);
    expect(screen.getByText('✓ 答え — どれか1つ出れば合格')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /めくる/ })).toBeNull();
  });

  test('a click on a grade button grades once and keeps no focus; Backspace brings the back again', async () => {
    const s = await open(['a', 'b']);
    await press('Enter');
    const hard = screen.getAllByRole('button').find((b) => b.dataset.rating === '2')!;
    hard.focus();
    fireEvent.click(hard);
    await flush();
    expect(s.engine.grades).toEqual(['a 2']);
    expect(document.activeElement).toBe(document.body);
    expect(screen.getByText('2 / 2', { selector: '.count' })).toBeTruthy();
    await press('Backspace');
    expect(screen.getByText('1 / 2', { selector: '.count' })).toBeTruthy();
    expect(screen.getAllByRole('button').some((b) => b.dataset.rating === '1')).toBe(true);
  });

  test('the finished view counts the grades and offers the redo of the last word', async () => {
    const s = await open(['a']);
    await press(' ');
    await press('4');
    expect(screen.getByText('今日のセッション完了', { selector: 'h1' })).toBeTruthy();
    expect(screen.getByText('1 語を復習しました')).toBeTruthy();
    expect(screen.queryByText(/もう少しやる/)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '最後の1語をやり直す' }));
    await flush();
    expect(screen.getByText('1 / 1', { selector: '.count' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '← やめる' }));
    expect(s.closed()).toBe(1);
  });

  test('a key pressed while the next word is on its way turns it once it shows', async () => {
    // b's view is held back: it is not there when a is graded.
    let release = () => {};
    const held = new Promise<void>((resolve) => { release = resolve; });
    const e = engine();
    const view = e.view;
    e.view = async (wordID, backSeen) => {
      if (wordID === 'b') await held;
      return view(wordID, backSeen);
    };
    const model = new SessionModel(e, ['a', 'b'], 50, () => performance.now(), () => {});
    render(<ReviewSession model={model} onClose={() => {}} speak={() => {}} sectionsExpanded kinFor={null} />);
    await flush();
    await press(' ');
    await press(' ');
    expect(screen.queryByRole('heading', { name: 'b-word' })).toBeNull();
    await press(' ');
    await act(async () => { release(); });
    await flush();
    expect(screen.getByRole('heading', { name: 'b-word' })).toBeTruthy();
    expect(screen.getAllByRole('button').filter((b) => b.classList.contains('grade'))).toHaveLength(4);
    expect(e.grades).toEqual(['a 3']);
  });

  test('a nuance front shows the explanation and options, and the headword nowhere else', async () => {
    await open(['abandon'], { ...NUANCE, question: { ...NUANCE.question, options: ['desert', 'abandon-word', 'quit'] } });
    expect(screen.getByText('どの語の説明？')).toBeTruthy();
    expect(screen.getByText('見捨てる').tagName).toBe('STRONG');
    const options = screen.getAllByRole('button').filter((b) => b.classList.contains('option'));
    expect(options.map((b) => b.textContent)).toEqual(['1 desert', '2 abandon-word', '3 quit']);
    for (const option of options) option.remove();
    expect(document.body.innerHTML).not.toContain('abandon');
    expect(screen.queryByRole('button', { name: /めくる/ })).toBeNull();
  });

  test('a nuance prompt pairs "**" as the rich text does: an unpaired marker stays as typed', async () => {
    await open(['abandon'], { ...NUANCE, question: { ...NUANCE.question, prompt: '**見捨てる** b **c' } });
    expect(screen.getByText('見捨てる').tagName).toBe('STRONG');
    const prompt = document.querySelector('.prompt-box')!;
    expect(prompt.textContent).toBe('見捨てる b **c');
    expect([...prompt.querySelectorAll('strong')].map((strong) => strong.textContent)).toEqual(['見捨てる']);
  });
});
