import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { TodayOverview } from '../api/commands';
import { Today, type TodayProps } from './Today';

afterEach(cleanup);

const ids = (n: number, prefix = 'w') => Array.from({ length: n }, (_, i) => `${prefix}${i}`);

const overview = (extra: Partial<TodayOverview> = {}): TodayOverview => ({
  queue: [], queueMinutes: 0, dueCount: 0, comeback: false, comebackBatchSize: 50, shortQueue: [], shortMinutes: 0,
  shortSessionSize: 20, studied: 0, total: 63,
  levels: [1, 2, 3], hasToeicTags: true, toeicCandidates: 0, weak: [], showsQuizIntro: false, ...extra,
});

function renderToday(data: TodayOverview, props: Partial<TodayProps> = {}) {
  const calls = { start: vi.fn(), level: vi.fn(), mode: vi.fn(), open: vi.fn(), intro: vi.fn() };
  render(<Today overview={data} selectedLevel={3} toeicMode="off" onStart={calls.start} onChooseLevel={calls.level}
    onChooseToeicMode={calls.mode} onOpenWord={calls.open} onAnswerIntro={calls.intro} {...props} />);
  return calls;
}

describe('the Today screen', () => {
  test('120 due words: the comeback message, 50 words now and 20 in the short session', () => {
    const calls = renderToday(overview({
      queue: ids(50), queueMinutes: 7, dueCount: 120, comeback: true, shortQueue: ids(20), shortMinutes: 3, studied: 130,
    }));
    expect(screen.getByText('たまった復習は、数回に分けて出します。今回は 50 語、残り 70 語は次回以降でかまいません。')).toBeTruthy();
    expect(screen.getByText('新しい語は、復習が落ち着いたらまた出します。')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '学習を始める（50 語・約 7 分）' }));
    fireEvent.click(screen.getByRole('button', { name: '3 分だけ（20 語）' }));
    expect(calls.start.mock.calls).toEqual([[ids(50), 50], [ids(20), 20]]);
    expect(document.body.textContent).not.toContain('遅延');
  });

  test('the comeback decision and the batch sizes are the engine\'s, not the screen\'s', () => {
    const calls = renderToday(overview({
      queue: ids(30), queueMinutes: 4, dueCount: 45, comeback: true, comebackBatchSize: 30, shortQueue: ids(12),
      shortMinutes: 2, shortSessionSize: 12,
    }));
    expect(screen.getByText('たまった復習は、数回に分けて出します。今回は 30 語、残り 15 語は次回以降でかまいません。')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '学習を始める（30 語・約 4 分）' }));
    fireEvent.click(screen.getByRole('button', { name: '2 分だけ（12 語）' }));
    expect(calls.start.mock.calls).toEqual([[ids(30), 30], [ids(12), 12]]);
  });

  test('nothing left: the all-done picture and the disabled button, without the short session', () => {
    renderToday(overview());
    expect(screen.getByText('期限の復習はありません。新しい語に進みましょう。')).toBeTruthy();
    expect((screen.getByRole('button', { name: '今日の分は終わりました' }) as HTMLButtonElement).disabled).toBe(true);
    const picture = document.querySelector('.empty-picture img') as HTMLImageElement;
    expect(picture.getAttribute('alt')).toBe('');
    expect(picture.getAttribute('src')).toBe('./assets/empty_all_done.png');
    expect(document.querySelector('.empty-picture source')!.getAttribute('srcset')).toBe('./assets/empty_all_done-dark.png');
    expect(screen.queryByRole('button', { name: /分だけ/ })).toBeNull();
  });

  test('due words, level chips, TOEIC modes with the note, the introduction and the weak list', () => {
    const calls = renderToday(overview({
      queue: ids(21), queueMinutes: 3, dueCount: 21, toeicCandidates: 457, showsQuizIntro: true,
      weak: [{ id: 'go', word: 'go', level: 1, gloss: '**行く**' }],
    }), { toeicMode: 'core' });
    expect(screen.getByText('復習の期限が来た語が 21 語あります。')).toBeTruthy();
    expect(screen.getByRole('button', { name: '03' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: '01' }));
    expect(screen.getByRole('button', { name: 'TOEIC 必須' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'TOEIC 必須＋上級' }));
    expect(screen.getByText('レベルをまたいで、TOEIC に出る語だけを出題します（対象 457 語）。')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '今はしない' }));
    fireEvent.click(screen.getByRole('button', { name: /^Lv\.01 go/ }));
    expect([calls.level.mock.calls, calls.mode.mock.calls, calls.intro.mock.calls, calls.open.mock.calls])
      .toEqual([[[1]], [['corePlus']], [[false]], [['go']]]);
    expect(screen.getByText('行く').tagName).toBe('STRONG');
  });

  test('a dictionary without TOEIC tags shows no TOEIC section', () => {
    renderToday(overview({ hasToeicTags: false }));
    expect(screen.queryByText('TOEIC® 頻出語')).toBeNull();
    expect(screen.queryByRole('button', { name: 'レベル別' })).toBeNull();
  });
});
