import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { SyncStatus } from '../api/commands';
import { CommandError } from '../api/bridge';
import { AccountSettings, type AccountActions } from './AccountSettings';
import { SyncSettings, type SyncSettingsProps } from './SyncSettings';

afterEach(cleanup);

const KEY = 'ABCDEFGHJKMNPQRSTVWXYZ2345';
const status = (extra: Partial<SyncStatus> = {}): SyncStatus => ({
  configured: true, enabled: false, key: null, phaseText: '未設定', syncing: false, lastSyncedAt: null,
  signedIn: false, mergePending: false, mailRecipient: 'accounts.example.com', ...extra,
});

function renderSync(shown: SyncStatus, props: Partial<SyncSettingsProps> = {}) {
  const calls = {
    create: vi.fn(), enter: vi.fn(async (typed: string) => typed.trim() === KEY), off: vi.fn(), now: vi.fn(),
    remove: vi.fn(async () => false), back: vi.fn(),
  };
  render(<SyncSettings status={shown} account={<p>account</p>} onCreateKey={calls.create} onEnterKey={calls.enter}
    onSwitchOff={calls.off} onSyncNow={calls.now} onDeleteServerData={calls.remove} onBack={calls.back} {...props} />);
  return calls;
}

const button = (name: string) => screen.getByRole('button', { name });

describe('the sync screen', () => {
  test('not configured: the back button, the heading and 準備中です。 only', () => {
    renderSync(status({ configured: false }));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('端末間の同期');
    expect(screen.getByText('準備中です。')).toBeTruthy();
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['← 設定']);
    expect(screen.queryByText('account')).toBeNull();
  });

  test('a key not accepted shows the error under the field, kept until the text changes', async () => {
    const calls = renderSync(status());
    const field = screen.getByLabelText('他の端末のキーを入れる');
    fireEvent.change(field, { target: { value: 'abc' } });
    await act(async () => fireEvent.click(button('このキーで同期する')));
    expect(calls.enter).toHaveBeenCalledWith('abc');
    expect(screen.getByRole('alert').textContent).toBe('キーが正しくありません。26文字を確認してください。');
    expect((field as HTMLInputElement).value).toBe('abc');
    fireEvent.change(field, { target: { value: 'abcd' } });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  test('sync on: the key shown in groups of four once asked; the status line; never a disabled button', () => {
    const calls = renderSync(status({ enabled: true, key: KEY, phaseText: '同期中…', syncing: true }));
    expect(screen.queryByText('ABCD-EFGH-JKMN-PQRS-TVWX-YZ23-45')).toBeNull();
    fireEvent.click(button('キーを表示する'));
    expect(screen.getByText('ABCD-EFGH-JKMN-PQRS-TVWX-YZ23-45')).toBeTruthy();
    expect(screen.getByText('同期中…')).toBeTruthy();
    expect(screen.getAllByRole('button').every((b) => !(b as HTMLButtonElement).disabled)).toBe(true);
    fireEvent.click(button('今すぐ同期'));
    expect(calls.now).toHaveBeenCalledTimes(1);
  });

  test.each([
    [false, 'メールもパスワードも預かっていないので、', true],
    [true, 'メールでログインしているので、', false],
  ])('signed in %s: the second paragraph, and whether the service\'s data can be deleted here', (signedIn, start, offered) => {
    renderSync(status({ enabled: true, key: KEY, signedIn }));
    expect(screen.getByText((_, element) => element?.tagName === 'P' && element.textContent!.startsWith(start))).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'サーバーのデータを消して同期をやめる…' }) !== null).toBe(offered);
  });

  test('deleting the service\'s data asks first; a failure is shown and the confirmation closes', async () => {
    const calls = renderSync(status({ enabled: true, key: KEY }));
    fireEvent.click(button('サーバーのデータを消して同期をやめる…'));
    fireEvent.click(button('やめる'));
    expect(calls.remove).not.toHaveBeenCalled();
    fireEvent.click(button('サーバーのデータを消して同期をやめる…'));
    await act(async () => fireEvent.click(button('消す')));
    expect(calls.remove).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('alert').textContent).toBe('消せませんでした。通信を確かめてもう一度お試しください。');
    expect(button('サーバーのデータを消して同期をやめる…')).toBeTruthy();
  });
});

function renderAccount(shown: SyncStatus, extra: Partial<AccountActions> = {}) {
  const actions: AccountActions = {
    requestCode: vi.fn(async () => 'challenge'), signIn: vi.fn(async () => 'done' as const),
    confirmMerge: vi.fn(async () => true), cancelMerge: vi.fn(async () => null), signOut: vi.fn(async () => null),
    deleteAccount: vi.fn(async () => null), ...extra,
  };
  render(<AccountSettings status={shown} actions={actions} />);
  return actions;
}

describe('the account section', () => {
  test('address, then code: digits only, at most six, and ログイン only with six', async () => {
    const actions = renderAccount(status());
    expect(screen.getByText('確認コードを送るため、メールアドレスを送信事業者（accounts.example.com）に渡します。')).toBeTruthy();
    const email = screen.getByLabelText('メールアドレス');
    fireEvent.change(email, { target: { value: 'learner.example.com' } });
    expect((button('コードを送る') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(email, { target: { value: 'learner@example.com' } });
    await act(async () => fireEvent.click(button('コードを送る')));
    expect(actions.requestCode).toHaveBeenCalledWith('learner@example.com');
    const code = screen.getByLabelText('learner@example.com に届いた6桁を入れてください（10分間有効）。') as HTMLInputElement;
    fireEvent.change(code, { target: { value: '12 3-45' } });
    expect(code.value).toBe('12345');
    expect((button('ログイン') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.paste(code, { clipboardData: { getData: () => ' 654-321 ' } });
    expect(code.value).toBe('654321');
    await act(async () => fireEvent.click(button('ログイン')));
    expect(actions.signIn).toHaveBeenCalledWith('challenge', '654321');
    expect(button('コードを送る')).toBeTruthy();
  });

  test('while an action runs every button is disabled; its failure shows the engine\'s words', async () => {
    let fail: (error: unknown) => void = () => {};
    renderAccount(status({ signedIn: true }), { signOut: () => new Promise((_, reject) => { fail = reject; }) });
    fireEvent.click(button('アカウントを削除…'));
    await act(async () => fireEvent.click(button('ログアウト')));
    expect(screen.getAllByRole('button').every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    await act(async () => fail(new CommandError('account_sign_out', 'unauthorized', 'ログインし直してください', true)));
    expect(screen.getByRole('alert').textContent).toBe('ログインし直してください');
    expect(screen.getAllByRole('button').every((b) => !(b as HTMLButtonElement).disabled)).toBe(true);
  });

  test('a pending merge shows its confirmation, whatever else holds; a failure other than the account\'s is 通信に失敗しました', async () => {
    const actions = renderAccount(status({ signedIn: true, mergePending: true }),
      { confirmMerge: vi.fn(async () => { throw new CommandError('account_confirm_merge', 'network', 'curl', false); }) });
    expect(screen.getByRole('heading').textContent).toBe('アカウントの進捗と合わせます');
    await act(async () => fireEvent.click(button('合流する')));
    expect(actions.confirmMerge).toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe('通信に失敗しました');
  });

  test.each([['全部消す', 'all'], ['アカウントだけ消す', 'account']] as const)('%s deletes with scope %s', async (label, scope) => {
    const actions = renderAccount(status({ signedIn: true }));
    fireEvent.click(button('アカウントを削除…'));
    await act(async () => fireEvent.click(button(label)));
    expect(actions.deleteAccount).toHaveBeenCalledWith(scope);
  });
});
