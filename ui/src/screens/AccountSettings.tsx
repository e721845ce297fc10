// The account section at the bottom of the sync screen: sign in by a mailed code, confirm
// or cancel a merge, sign out, delete the account. The shell owns whether the learner is
// signed in and the pending merge; the step, the typed text and the busy flag live here.
// While an action runs every button of the section is disabled.
import { useId, useState } from 'react';
import type { SyncStatus } from '../api/commands';
import {
  accountFailure, canSendCode, canSignIn, CODE_LENGTH, CODE_PLACEHOLDER, codeInput, codeNote, DELETE_ACCOUNT_NOTE,
  DELETE_ALL_NOTE, EMAIL_PLACEHOLDER, mailNote, MERGE_TEXT, SIGNED_IN_TEXT, SIGNED_OUT_TEXT,
} from '../sync/syncText';

export interface AccountActions {
  requestCode: (email: string) => Promise<string>;  // the challenge
  signIn: (challenge: string, code: string) => Promise<'done' | 'merge'>;
  confirmMerge: () => Promise<unknown>;
  cancelMerge: () => Promise<unknown>;
  signOut: () => Promise<unknown>;
  deleteAccount: (scope: 'all' | 'account') => Promise<unknown>;
}

type Step = { name: 'email' } | { name: 'code'; challenge: string; email: string };

export function AccountSettings({ status, actions }: { status: SyncStatus; actions: AccountActions }) {
  const [step, setStep] = useState<Step>({ name: 'email' });
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const codeField = useId();

  // Every action: busy and no error while it runs; its failure's words afterwards.
  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (failure) {
      setError(accountFailure(failure));
    } finally {
      setBusy(false);
    }
  };
  const errorLine = error !== null && <p className="error" role="alert">{error}</p>;

  if (status.mergePending) {
    return (
      <section className="account account-merge" aria-labelledby="account-heading">
        <h2 className="section-title" id="account-heading">アカウントの進捗と合わせます</h2>
        <p className="muted">{MERGE_TEXT}</p>
        {errorLine}
        <div className="sync-actions">
          <button type="button" className="primary merge-confirm" disabled={busy}
            onClick={() => void run(async () => { await actions.confirmMerge(); setStep({ name: 'email' }); })}>
            合流する
          </button>
          <button type="button" className="merge-cancel" disabled={busy}
            onClick={() => void run(async () => { await actions.cancelMerge(); setStep({ name: 'email' }); })}>
            やめる（ログアウト）
          </button>
        </div>
      </section>
    );
  }

  if (status.signedIn) {
    const remove = (scope: 'all' | 'account') => run(async () => {
      await actions.deleteAccount(scope);
      setConfirmingDelete(false);
    });
    return (
      <section className="account account-signed-in" aria-labelledby="account-heading">
        <h2 className="section-title" id="account-heading">アカウント</h2>
        <p className="muted">{SIGNED_IN_TEXT}</p>
        {errorLine}
        <button type="button" className="sign-out" disabled={busy} onClick={() => void run(async () => { await actions.signOut(); })}>
          ログアウト
        </button>
        {confirmingDelete ? (
          <div className="notice warning account-delete">
            <p><strong>全部消す</strong>{DELETE_ALL_NOTE}</p>
            <p><strong>アカウントだけ消す</strong>{DELETE_ACCOUNT_NOTE}</p>
            <div className="sync-actions">
              <button type="button" className="danger delete-all" disabled={busy} onClick={() => void remove('all')}>全部消す</button>
              <button type="button" className="delete-account-only" disabled={busy} onClick={() => void remove('account')}>
                アカウントだけ消す
              </button>
              <button type="button" disabled={busy} onClick={() => setConfirmingDelete(false)}>やめる</button>
            </div>
          </div>
        ) : (
          <button type="button" className="danger delete-account" disabled={busy} onClick={() => setConfirmingDelete(true)}>
            アカウントを削除…
          </button>
        )}
      </section>
    );
  }

  return (
    <section className="account account-signed-out" aria-labelledby="account-heading">
      <h2 className="section-title" id="account-heading">メールでつなぐ（任意）</h2>
      <p className="muted">{SIGNED_OUT_TEXT}</p>
      {step.name === 'email' ? (
        <>
          <input type="email" aria-label="メールアドレス" className="email-field" lang="en" placeholder={EMAIL_PLACEHOLDER}
            autoComplete="email" value={email} onChange={(event) => setEmail(event.target.value)} />
          <p className="muted small">{mailNote(status.mailRecipient)}</p>
          {errorLine}
          <button type="button" className="primary send-code" disabled={!canSendCode(email, busy)}
            onClick={() => void run(async () => {
              const challenge = await actions.requestCode(email);
              setCode('');
              setStep({ name: 'code', challenge, email });
            })}>
            コードを送る
          </button>
        </>
      ) : (
        <>
          <p className="muted"><label htmlFor={codeField}>{codeNote(step.email)}</label></p>
          <input id={codeField} type="text" inputMode="numeric" className="code-field" lang="en"
            placeholder={CODE_PLACEHOLDER} maxLength={CODE_LENGTH} autoComplete="one-time-code" value={code}
            onChange={(event) => setCode(codeInput(event.target.value))}
            onPaste={(event) => { event.preventDefault(); setCode(codeInput(event.clipboardData.getData('text'))); }} />
          {errorLine}
          <div className="sync-actions">
            <button type="button" className="primary sign-in" disabled={!canSignIn(code, busy)}
              onClick={() => void run(async () => {
                // A merge shows its confirmation, from the shell's state, until it is decided.
                await actions.signIn(step.challenge, code);
                setStep({ name: 'email' });
              })}>
              ログイン
            </button>
            <button type="button" className="change-email" disabled={busy} onClick={() => { setError(null); setStep({ name: 'email' }); }}>
              メールアドレスを直す
            </button>
          </div>
        </>
      )}
    </section>
  );
}
