// The sync screen: start sync with a new key or another device's key, see the key, sync at
// once, stop (optionally deleting the service's copy). The shell owns the sync state and
// every action; this holds only what is typed and what is open. Its buttons are never
// disabled: a second 今すぐ同期 during a pass is ignored by the engine.
import { useId, useState, type ReactNode } from 'react';
import type { SyncStatus } from '../api/commands';
import {
  DELETE_FAILED, DELETE_NOTE, KEY_INVALID, KEY_PLACEHOLDER, KEY_WARNING_MIDDLE, keyDisplay, NOT_CONFIGURED,
  SIGNED_IN_KEY_NOTE, SIGNED_OUT_KEY_NOTE_AFTER, SIGNED_OUT_KEY_NOTE_BEFORE, SIGNED_OUT_KEY_NOTE_BOLD, START_NOTE,
  statusLine, STOP_NOTE, SYNC_HEADING,
} from '../sync/syncText';
import './sync.css';

export interface SyncSettingsProps {
  status: SyncStatus;
  account: ReactNode;  // the account section, placed at the bottom
  onCreateKey: () => void;
  onEnterKey: (typed: string) => Promise<boolean>;  // whether the key was accepted
  onSwitchOff: () => void;
  onSyncNow: () => void;
  onDeleteServerData: () => Promise<boolean>;  // whether it worked
  onBack: () => void;
}

export function SyncSettings(props: SyncSettingsProps) {
  const { status } = props;
  return (
    <div className="screen sync-settings">
      <button type="button" className="back" onClick={props.onBack}>← 設定</button>
      <h1 className="screen-title">{SYNC_HEADING}</h1>
      {!status.configured ? (
        <p className="muted">{NOT_CONFIGURED}</p>
      ) : (
        <>
          {status.enabled ? <SyncOn {...props} /> : <SyncOff onCreateKey={props.onCreateKey} onEnterKey={props.onEnterKey} />}
          {props.account}
        </>
      )}
    </div>
  );
}

function SyncOn({ status, onSwitchOff, onSyncNow, onDeleteServerData }: SyncSettingsProps) {
  const [revealed, setRevealed] = useState(false);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const [deleteError, setDeleteError] = useState<string | null>(null);
  const deleteData = async () => {
    setDeleteError(null);
    if (!await onDeleteServerData().catch(() => false)) setDeleteError(DELETE_FAILED);
    setConfirmingDelete(false);
  };
  return (
    <>
      <h2 className="section-title">この端末の同期キー</h2>
      {revealed
        ? <p className="sync-key" lang="en">{keyDisplay(status.key ?? '')}</p>
        : <button type="button" onClick={() => setRevealed(true)}>キーを表示する</button>}
      <div className="notice warning key-warning">
        <p><strong>このキーが同期のすべてです。</strong>{KEY_WARNING_MIDDLE}<strong>他人に見せないでください。</strong></p>
        {status.signedIn ? (
          <p>{SIGNED_IN_KEY_NOTE}</p>
        ) : (
          <p>{SIGNED_OUT_KEY_NOTE_BEFORE}<strong>{SIGNED_OUT_KEY_NOTE_BOLD}</strong>{SIGNED_OUT_KEY_NOTE_AFTER}</p>
        )}
      </div>

      <h2 className="section-title">状態</h2>
      <p className="muted sync-status" aria-live="polite">{statusLine(status.phaseText, status.lastSyncedAt)}</p>
      <button type="button" className="primary sync-now" onClick={onSyncNow}>今すぐ同期</button>

      <h2 className="section-title">やめる</h2>
      <p className="muted">{STOP_NOTE}</p>
      <button type="button" className="danger switch-off" onClick={onSwitchOff}>同期をやめる</button>
      {!status.signedIn && (
        <>
          <p className="muted">{DELETE_NOTE}</p>
          {confirmingDelete ? (
            <div className="sync-actions">
              <button type="button" className="danger delete-confirm" onClick={() => void deleteData()}>消す</button>
              <button type="button" onClick={() => setConfirmingDelete(false)}>やめる</button>
            </div>
          ) : (
            <button type="button" className="danger delete-server-data" onClick={() => setConfirmingDelete(true)}>
              サーバーのデータを消して同期をやめる…
            </button>
          )}
          {deleteError !== null && <p className="error" role="alert">{deleteError}</p>}
        </>
      )}
    </>
  );
}

function SyncOff({ onCreateKey, onEnterKey }: Pick<SyncSettingsProps, 'onCreateKey' | 'onEnterKey'>) {
  const [typed, setTyped] = useState('');
  const [error, setError] = useState<string | null>(null);
  const field = useId();
  const enter = async () => {
    if (!await onEnterKey(typed)) setError(KEY_INVALID);
  };
  return (
    <>
      <h2 className="section-title">はじめる</h2>
      <p className="muted">{START_NOTE}</p>
      <button type="button" className="primary create-key" onClick={onCreateKey}>新しいキーを作る</button>

      <h2 className="section-title"><label htmlFor={field}>他の端末のキーを入れる</label></h2>
      <input id={field} type="text" className="sync-key key-field" lang="en" placeholder={KEY_PLACEHOLDER}
        autoComplete="off" spellCheck={false} value={typed}
        onChange={(event) => { setTyped(event.target.value); setError(null); }} />
      {error !== null && <p className="error" role="alert">{error}</p>}
      <button type="button" className="enter-key" onClick={() => void enter()}>このキーで同期する</button>
    </>
  );
}
