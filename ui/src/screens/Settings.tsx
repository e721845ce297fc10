// The settings tab. So far: the two requests the shell itself answers (open sync, reset
// progress); the rest of the screen comes later.
import { TitleOnly } from './TitleOnly';

export function Settings({ onOpenSync, onResetProgress }: { onOpenSync: () => void; onResetProgress: () => void }) {
  return (
    <TitleOnly title="設定">
      <h2 className="section-title">同期</h2>
      <button type="button" className="wide" onClick={onOpenSync}>端末間の同期</button>
      <h2 className="section-title">データ</h2>
      <button type="button" className="danger" onClick={onResetProgress}>学習の進捗をリセット</button>
    </TitleOnly>
  );
}
