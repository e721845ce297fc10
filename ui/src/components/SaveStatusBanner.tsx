// The row that says grades could not be written and are kept until they are: why, how many,
// and a way to try again now. Shown for as long as any grade waits, on the tabs and in a
// session, so that what the screens count is what is stored plus what is visibly pending.
import type { SaveStatus } from '../api/commands';

export const unsavedText = (n: number) => `未保存の採点が ${n} 件あります（保存できしだい書き込みます）。`;

export function SaveStatusBanner({ status, onRetry }: { status: SaveStatus; onRetry: () => void }) {
  if (status.unsaved === 0) return null;
  return (
    <div className="save-error save-status" role="alert">
      <span className="message">
        {status.message}
        <br />
        <span className="unsaved">{unsavedText(status.unsaved)}</span>
      </span>
      <button type="button" onClick={onRetry}>再試行</button>
    </div>
  );
}
