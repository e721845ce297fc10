import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';
import { App, LOADING_TEXT, RESET_CONFIRMATION } from './App';
import { EMPTY_RECORD_LINE } from './screens/Stats';
import { CommandError, type Bridge, type EngineEvent } from './api/bridge';
import type { ReviewState } from './api/commands';

afterEach(cleanup);

const state = (wordID: string): ReviewState => ({
  wordID, stability: 1, difficulty: 5, ease: 2.5, interval: 1, reps: 1, lapses: 0,
  lastReview: '2024-03-09', nextReview: '2024-03-10', recent: [3], updatedAt: 1,
});

// An engine that answers from memory and is ready when the test says so.
function fakeEngine(failing: Record<string, CommandError> = {}) {
  let listener: ((event: EngineEvent) => void) | null = null;
  let ready = false;
  const calls: string[] = [];
  let stored = [state('go'), state('time')];
  const settings = { speechRate: 0.5, selectedLevel: 3, sectionsExpandedByDefault: true, toeicMode: 'off',
    quizEnabled: false, quizIntroShown: false };
  // The settings the next writes fail for: the engine keeps the stored value.
  const failingWrites = new Set<string>();
  const days = (count: number) => Array.from({ length: 30 }, (_, i) => ({ date: `2024-03-${String(i + 1).padStart(2, '0')}`, count: i === 29 ? count : 0 }));
  const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
    app_status: () => ({ state: ready ? 'ready' : 'loading' }),
    shell_states: () => stored,
    settings_load: () => ({ ...settings }),
    settings_current: () => ({ ...settings }),
    settings_set: ({ key, value }) => {
      if (failingWrites.has(key as string)) throw 'settings_set: the write failed';
      Object.assign(settings, { [key as string]: value });
      return null;
    },
    quiz_enabled_set: ({ enabled }) => {
      if (failingWrites.has('quizEnabled')) throw 'quiz_enabled_set: the write failed';
      Object.assign(settings, { quizEnabled: enabled });
      return null;
    },
    sync_status: () => ({ configured: false, enabled: false, key: null, phaseText: '', syncing: false,
      lastSyncedAt: null, signedIn: false, mergePending: false, mailRecipient: '' }),
    app_version: () => '1.2.3',
    levels_list: () => [{ level: 1, entries: 3, studied: stored.length }, { level: 12, entries: 12021, studied: 0 }],
    level_words: ({ level }) => (level === 1 ? ['A', 'B', 'C'].map((id, i) => ({ id, word: id, gloss: `**${id}** の意味`, studied: i === 0 })) : []),
    stats_overview: () => ({ studied: stored.length, streak: stored.length ? 1 : 0, waiting: 0, activity: days(stored.length),
      forecast: days(0), levels: [{ level: 1, entries: 3, studied: stored.length }] }),
    progress_reset: () => { stored = []; return null; },
    progress_save_status: () => ({ unsaved: 0, message: null }),
    progress_save_retry: () => null,
    progress_store_retry: () => ({ state: 'failed', error: 'x', store: { cause: 'inUse', path: '/d/progress.sqlite3' } }),
    progress_store_move_aside: () => ({ movedTo: '/d/progress-damaged-20261217-101809.sqlite3', status: { state: 'ready' } }),
    today_overview: () => ({ queue: [], queueMinutes: 0, dueCount: 0, comeback: false, comebackBatchSize: 50,
      shortQueue: [], shortMinutes: 0, shortSessionSize: 20,
      studied: stored.length, total: 4, levels: [1], hasToeicTags: false, toeicCandidates: 0,
      weak: [{ id: 'A', word: 'A', level: 1, gloss: 'a' }], showsQuizIntro: false }),
    // A family of three and one member the dictionary lacks.
    word_get: ({ wordID }) => {
      if (!['A', 'B', 'C'].includes(wordID as string)) throw `word_get: the dictionary has no word "${wordID}"`;
      return { id: wordID, word: wordID, level: 1, ipa: '', kana: '', gloss: 'g', sections: [], example: '', toeic: null };
    },
    word_kin: ({ wordID }) => ({
      summary: 'なかま',
      chips: ['A', 'B', 'C', 'gone'].filter((id) => id !== wordID)
        .map((id) => ({ id, label: id, stage: 'unseen', mark: '○', spoken: `${id}（未習）` })),
    }),
  };
  const bridge: Bridge = {
    invoke: ((command: string, args: Record<string, unknown> = {}) => {
      calls.push(command);
      const failure = failing[command];
      if (failure) {
        delete failing[command];
        return Promise.reject(failure);
      }
      const answer = answers[command];
      if (!answer) return Promise.reject(`unknown command: ${command}`);
      try {
        return Promise.resolve(answer(args));
      } catch (error) {
        return Promise.reject(error);
      }
    }) as Bridge['invoke'],
    listen: (fn) => { listener = fn; },
  };
  return {
    bridge, calls, failingWrites, settings,
    async becomeReady() {
      ready = true;
      await act(async () => listener?.({ name: 'ready', payload: { state: 'ready' } }));
    },
    async emit(event: EngineEvent) { await act(async () => listener?.(event)); },
  };
}

function renderApp(engine = fakeEngine()) {
  const spoken: string[] = [];
  const speaker = { rate: 0.42, speak: (text: string) => { spoken.push(text); } };
  render(<App bridge={engine.bridge} speaker={speaker} />);
  return { engine, speaker, spoken };
}

const tab = (label: string) => screen.getByRole('tab', { name: label });

describe('the shell', () => {
  test('shows only the loading line until the engine is ready, then the tabs with 今日 current', async () => {
    const { engine, speaker } = renderApp();
    await act(async () => {});
    expect(screen.getByText(LOADING_TEXT)).toBeTruthy();
    expect(screen.queryAllByRole('tab')).toEqual([]);
    await engine.becomeReady();
    expect(screen.queryByText(LOADING_TEXT)).toBeNull();
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['今日', 'レベル', '記録', '設定']);
    expect(tab('今日').getAttribute('aria-selected')).toBe('true');
    expect(speaker.rate).toBe(0.5);
    expect(engine.calls.filter((c) => c === 'shell_states' || c === 'settings_load'))
      .toEqual(['shell_states', 'settings_load']);
  });

  test('switches tabs, and a route returns to the tab that was current', async () => {
    const { engine } = renderApp();
    await engine.becomeReady();
    fireEvent.click(tab('記録'));
    expect(screen.getByRole('heading', { name: '記録' })).toBeTruthy();
    fireEvent.click(tab('設定'));
    fireEvent.click(screen.getByRole('button', { name: /^端末間の同期/ }));
    expect(screen.queryAllByRole('tab')).toEqual([]);
    expect(await screen.findByRole('heading', { name: '端末間の同期' })).toBeTruthy();
    expect(screen.getByText('準備中です。')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '← 設定' }));
    expect(tab('設定').getAttribute('aria-selected')).toBe('true');
  });

  test('the tabs control labelled panels inside one main; only the current one is in the tab order', async () => {
    const { engine } = renderApp();
    await engine.becomeReady();
    const main = screen.getByRole('main');
    for (const each of screen.getAllByRole('tab')) {
      const panel = document.getElementById(each.getAttribute('aria-controls')!)!;
      expect(panel.getAttribute('role')).toBe('tabpanel');
      expect(panel.getAttribute('aria-labelledby')).toBe(each.id);
      expect(main.contains(panel)).toBe(true);
      expect(panel.hidden).toBe(each.getAttribute('aria-selected') !== 'true');
      expect(each.tabIndex).toBe(each.getAttribute('aria-selected') === 'true' ? 0 : -1);
    }
    expect(screen.getAllByRole('main')).toHaveLength(1);
    expect(screen.getByRole('tabpanel', { name: '今日' }).querySelector('h1')?.textContent).toBe('今日の学習');
  });

  test('arrow keys, Home and End move the selection and the focus along the tabs', async () => {
    const { engine } = renderApp();
    await engine.becomeReady();
    for (const [key, label] of [['ArrowRight', 'レベル'], ['End', '設定'], ['ArrowRight', '今日'], ['ArrowLeft', '設定'],
      ['Home', '今日']] as const) {
      fireEvent.keyDown(document.activeElement === document.body ? tab('今日') : document.activeElement!, { key });
      await act(async () => {});
      expect(tab(label).getAttribute('aria-selected')).toBe('true');
      expect(document.activeElement).toBe(tab(label));
      expect(screen.getByRole('tabpanel', { name: label }).hidden).toBe(false);
    }
  });

  test('shows a save error above the tabs until closed; a later one replaces it', async () => {
    const { engine } = renderApp();
    await engine.becomeReady();
    await engine.emit({ name: 'save_error', payload: { message: '設定を保存できませんでした。' } });
    await engine.emit({ name: 'save_error', payload: { message: '採点を保存できませんでした。空き容量を確認してください。' } });
    const alerts = screen.getAllByRole('alert');
    expect(alerts.length).toBe(1);
    expect(alerts[0]!.textContent).toContain('採点を保存できませんでした。空き容量を確認してください。');
    fireEvent.click(screen.getByRole('button', { name: '閉じる' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  test.each([
    ['damaged', '学習の記録のファイルが壊れていて、読み込めませんでした。', true],
    ['foreign', '学習の記録の場所に、Tesmel のものではないファイルがあります。', true],
    ['newerVersion', '新しい Tesmel に更新してください。ファイルはそのまま残してあります。', false],
    ['noPermission', '学習の記録のファイルに書き込めません（読み取り専用か、権限がありません）。', false],
    ['noSpace', 'ディスクの空き容量が足りないため、学習の記録のファイルを開けませんでした。', false],
    ['inUse', '別の Tesmel が同じ学習の記録を使っています。', false],
  ] as const)('a store that did not open (%s) gets its own screen with the file and its ways on', async (cause, text, movable) => {
    const { engine } = renderApp();
    await engine.emit({ name: 'load_failed', payload: { state: 'failed', error: 'e', store: { cause, path: '/d/progress.sqlite3' } } });
    expect(screen.queryByText(LOADING_TEXT)).toBeNull();
    expect(screen.getByRole('alert').textContent).toContain(text);
    expect(screen.getByRole('alert').textContent).toContain('/d/progress.sqlite3');
    expect(screen.getByRole('button', { name: '再試行' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: '別の名前で残して、新しく始める' }) !== null).toBe(movable);
  });

  test('moving a damaged store aside says where the old file went, and the shell starts', async () => {
    const { engine } = renderApp();
    await engine.emit({ name: 'load_failed', payload: { state: 'failed', error: 'e', store: { cause: 'damaged', path: '/d/progress.sqlite3' } } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '別の名前で残して、新しく始める' })));
    await engine.becomeReady();
    expect(screen.getByRole('status').textContent).toContain('/d/progress-damaged-20261217-101809.sqlite3');
    expect(tab('今日')).toBeTruthy();
  });

  test('unsaved grades are shown with their cause and count, on the tabs and in a session, until written', async () => {
    const { engine } = renderApp();
    await engine.becomeReady();
    await engine.emit({ name: 'save_status', payload: { unsaved: 3, message: '採点を保存できませんでした。空き容量を確認してください。' } });
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toContain('空き容量');
    expect(alert.textContent).toContain('未保存の採点が 3 件あります');
    fireEvent.click(screen.getByRole('button', { name: '再試行' }));
    expect(engine.calls).toContain('progress_save_retry');
    await engine.emit({ name: 'save_status', payload: { unsaved: 0, message: null } });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  test('a table replaced while the sync screen is shown is read again once the tabs are back', async () => {
    const { engine } = renderApp();
    await engine.becomeReady();
    fireEvent.click(tab('設定'));
    fireEvent.click(screen.getByRole('button', { name: /^端末間の同期/ }));
    await screen.findByRole('heading', { name: '端末間の同期' });
    const reads = () => engine.calls.filter((command) => command === 'shell_states').length;
    const before = reads();
    await engine.emit({ name: 'progress_changed', payload: null });
    expect(reads()).toBe(before);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '← 設定' })));
    expect(reads()).toBe(before + 1);
    await engine.emit({ name: 'progress_changed', payload: null });
    expect(reads()).toBe(before + 2);
  });

  test('the save-error banner is not shown on a full-window route', async () => {
    const { engine } = renderApp();
    await engine.becomeReady();
    fireEvent.click(tab('設定'));
    fireEvent.click(screen.getByRole('button', { name: /^端末間の同期/ }));
    await engine.emit({ name: 'save_error', payload: { message: '設定を保存できませんでした。' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '← 設定' }));
    expect(screen.getByRole('alert')).toBeTruthy();
  });

  test.each([
    ['キャンセル', false],
    ['Escape', false],
    ['リセットする', true],
  ])('the reset asks in its own dialog; %s resets=%s', async (answer, resets) => {
    const { engine } = renderApp();
    await engine.becomeReady();
    await act(async () => fireEvent.click(tab('設定')));
    const before = engine.calls.length;
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '学習の進捗をリセット' })));
    const dialog = screen.getByRole('alertdialog', { name: RESET_CONFIRMATION });
    expect(document.activeElement?.textContent).toBe('キャンセル');
    await act(async () => {
      if (answer === 'Escape') fireEvent.keyDown(dialog, { key: 'Escape' });
      else fireEvent.click(screen.getByRole('button', { name: answer }));
    });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(engine.calls.slice(before).filter((c) => c === 'progress_reset').length).toBe(resets ? 1 : 0);
  });

  test('the dialog keeps the focus inside when tabbing either way', async () => {
    const { engine } = renderApp();
    await engine.becomeReady();
    await act(async () => fireEvent.click(tab('設定')));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '学習の進捗をリセット' })));
    const dialog = screen.getByRole('alertdialog');
    const focused = () => document.activeElement?.textContent;
    fireEvent.keyDown(dialog, { key: 'Tab' });
    expect(focused()).toBe('リセットする');
    fireEvent.keyDown(dialog, { key: 'Tab' });
    expect(focused()).toBe('キャンセル');
    fireEvent.keyDown(dialog, { key: 'Tab', shiftKey: true });
    expect(focused()).toBe('リセットする');
  });

  test.each([
    ['shell_states', 'storage', '進捗を読み込めませんでした。空き容量を確認してください。'],
    ['settings_load', 'busy', '進捗を読み込めませんでした。'],
  ])('%s failing with %s at the start: "%s" and a retry that starts', async (command, kind, sees) => {
    const { engine } = renderApp(fakeEngine({ [command]: new CommandError(command, kind as 'busy', 'x', false) }));
    await engine.becomeReady();
    expect(screen.getByRole('alert').textContent).toContain(sees);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '再試行' })));
    expect(tab('今日').getAttribute('aria-selected')).toBe('true');
  });

  test.each([
    ['progress_reset', '設定', 'storage', '進捗をすべては消せませんでした。空き容量を確認してください。'],
    ['today_overview', '今日', 'internal', '今日の学習を用意できませんでした。'],
  ])('%s failing (shown on %s, %s): the banner says "%s"', async (command, tabName, kind, sees) => {
    const failing: Record<string, CommandError> = {};
    const { engine } = renderApp(fakeEngine(failing));
    await engine.becomeReady();
    failing[command] = new CommandError(command, kind as 'storage', 'x', false);
    fireEvent.click(tab('記録'));
    fireEvent.click(tab(tabName));
    if (command === 'progress_reset') {
      await act(async () => fireEvent.click(screen.getByRole('button', { name: '学習の進捗をリセット' })));
      await act(async () => fireEvent.click(screen.getByRole('button', { name: 'リセットする' })));
    }
    await act(async () => {});
    expect(screen.getByRole('alert').textContent).toContain(sees);
  });

  test('progress_changed reads the table again', async () => {
    const { engine } = renderApp();
    await engine.becomeReady();
    const before = engine.calls.filter((c) => c === 'shell_states').length;
    await engine.emit({ name: 'progress_changed', payload: null });
    expect(engine.calls.filter((c) => c === 'shell_states').length).toBe(before + 1);
  });

  test('a word opened from Today walks its family with the trail rule, and back walks the trail', async () => {
    const { engine } = renderApp();
    await engine.becomeReady();
    const shown = () => document.querySelector('.word-card')?.getAttribute('data-word');
    const open = async (label: string) => {
      // A chip's name joins its English word and its stage, which the test DOM may part with a space.
      const named = (name: string) => name.replace(' （', '（') === label;
      await act(async () => fireEvent.click(await screen.findByRole('button', { name: named })));
      await act(async () => {});
    };
    await open('Lv.01 A a');
    expect(shown()).toBe('A');
    await open('B（未習）');
    await open('C（未習）');
    await open('B（未習）');
    expect(shown()).toBe('B');
    await open('gone（未習）');  // not in the dictionary: nothing happens
    expect(shown()).toBe('B');
    await open('← 戻る');
    expect(shown()).toBe('A');
    await open('B（未習）');
    await open('A（未習）');
    await open('← 戻る');
    expect(screen.getByRole('tab', { name: '今日' }).getAttribute('aria-selected')).toBe('true');
  });

  test('levels: counts and meters, the words of a level with studied marks, and back to the levels after a word', async () => {
    const { engine } = renderApp();
    await engine.becomeReady();
    await act(async () => fireEvent.click(tab('レベル')));
    const row = screen.getByRole('button', { name: /Lv\.01/ });
    expect(row.textContent).toBe('Lv.013 語2 語 学習済み');
    expect(row.querySelector('[role="meter"]')?.getAttribute('aria-valuenow')).toBe('2');
    await act(async () => fireEvent.click(row));
    expect(screen.getByRole('heading', { name: 'Lv.01' })).toBeTruthy();
    const words = screen.getAllByRole('button').filter((b) => b.classList.contains('word-row'));
    expect(words.map((b) => b.textContent)).toEqual(['AA の意味✓', 'BB の意味', 'CC の意味']);
    await act(async () => fireEvent.click(words[1]!));
    await act(async () => {});
    expect(document.querySelector('.word-card')?.getAttribute('data-word')).toBe('B');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '← 戻る' })));
    expect(screen.getByRole('heading', { name: 'レベル' })).toBeTruthy();
  });

  test('stats: an empty record shows its picture and zeros; a reset record is asked for again', async () => {
    const { engine } = renderApp();
    await engine.becomeReady();
    await act(async () => fireEvent.click(tab('記録')));
    expect(screen.queryByText(EMPTY_RECORD_LINE)).toBeNull();
    const tiles = () => Array.from(document.querySelectorAll('.tile')).map((t) => t.textContent);
    expect(tiles()).toEqual(['2学習済み', '1継続日数', '0復習待ち']);
    const bars = document.querySelectorAll<HTMLElement>('.bar-chart')[0]!.querySelectorAll<HTMLElement>('.bar-column');
    expect(bars.length).toBe(30);
    expect(bars[29]!.title).toBe('2024-03-30: 2 語');
    expect((bars[29]!.firstChild as HTMLElement).style.height).toBe('110px');
    expect((bars[0]!.firstChild as HTMLElement).style.height).toBe('2px');
    await act(async () => fireEvent.click(tab('設定')));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '学習の進捗をリセット' })));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'リセットする' })));
    await act(async () => fireEvent.click(tab('記録')));
    expect(screen.getByText(EMPTY_RECORD_LINE)).toBeTruthy();
    expect(tiles()).toEqual(['0学習済み', '0継続日数', '0復習待ち']);
    expect(document.querySelector('.stats-level')?.textContent).toBe('Lv.010 / 3');
  });

  test('settings: the rate, the sample, the check method, the sync row and the about rows', async () => {
    const { engine, speaker, spoken } = renderApp();
    await engine.becomeReady();
    await act(async () => fireEvent.click(tab('設定')));
    const slider = screen.getByRole('slider');
    await act(async () => fireEvent.change(slider, { target: { value: '0.3' } }));
    expect(screen.getByText('速さ: 0.30')).toBeTruthy();
    expect(speaker.rate).toBe(0.3);
    expect(engine.settings.speechRate).toBe(0.3);
    fireEvent.click(screen.getByRole('button', { name: '▶ サンプルを再生' }));
    expect(spoken).toEqual(['sustainable development']);
    await act(async () => fireEvent.click(screen.getByRole('radio', { name: '4択で確かめる' })));
    expect(engine.settings.quizEnabled).toBe(true);
    expect((screen.getByRole('radio', { name: '4択で確かめる' }) as HTMLInputElement).checked).toBe(true);
    expect(screen.getByRole('button', { name: /端末間の同期/ }).textContent).toBe('端末間の同期準備中');
    const about = Array.from(document.querySelectorAll('.about-row')).map((row) => row.textContent);
    expect(about).toEqual(['収録語数12,024 語', 'レベルLv.01 〜 Lv.12', 'バージョン1.2.3（デスクトップ版）']);
  });

  test('a setting whose write fails shows the stored value again', async () => {
    const { engine, speaker } = renderApp();
    await engine.becomeReady();
    await act(async () => fireEvent.click(tab('設定')));
    engine.failingWrites.add('speechRate');
    engine.failingWrites.add('quizEnabled');
    await act(async () => fireEvent.change(screen.getByRole('slider'), { target: { value: '0.6' } }));
    expect(screen.getByText('速さ: 0.50')).toBeTruthy();
    expect(speaker.rate).toBe(0.5);
    await act(async () => fireEvent.click(screen.getByRole('radio', { name: '4択で確かめる' })));
    expect((screen.getByRole('radio', { name: '自己採点' }) as HTMLInputElement).checked).toBe(true);
  });

  test('the 辞書データ row opens the sources of the dictionary', async () => {
    const { engine } = renderApp();
    const fetched: string[] = [];
    const realFetch = globalThis.fetch;
    globalThis.fetch = (async (url: string) => { fetched.push(url); return new Response('Sources and licences'); }) as typeof fetch;
    try {
      await engine.becomeReady();
      await act(async () => fireEvent.click(tab('設定')));
      await act(async () => fireEvent.click(screen.getByRole('button', { name: /辞書データ/ })));
      expect(await screen.findByText('Sources and licences')).toBeTruthy();
      expect(fetched).toEqual(['./NOTICE.txt']);
      await act(async () => fireEvent.click(screen.getByRole('button', { name: '← 戻る' })));
      expect(tab('設定').getAttribute('aria-selected')).toBe('true');
    } finally {
      globalThis.fetch = realFetch;
    }
  });
});
