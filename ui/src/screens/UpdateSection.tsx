// The settings' update section: the start-up check, the note naming the host asked, the
// learner's check, the install button while a version is available, and the status line.
import type { UpdatePhase } from '../api/commands';
import { AUTO_CHECK_LABEL, CHECK_NOW, checkDisabled, statusLine, UPDATE_HEADING, updateNote } from '../update/updateText';

export interface UpdateSectionProps {
  autoCheck: boolean;
  endpointHost: string;
  phase: UpdatePhase;
  onChangeAutoCheck: (enabled: boolean) => void;
  onCheck: () => void;
  onInstall: () => void;
}

export function UpdateSection({ autoCheck, endpointHost, phase, onChangeAutoCheck, onCheck, onInstall }: UpdateSectionProps) {
  return (
    <section className="update-section" aria-labelledby="update-heading">
      <h2 className="section-title" id="update-heading">{UPDATE_HEADING}</h2>
      <label className="setting-check">
        <input type="checkbox" checked={autoCheck} onChange={(event) => onChangeAutoCheck(event.target.checked)} />
        {AUTO_CHECK_LABEL}
      </label>
      <p className="small muted">{updateNote(endpointHost)}</p>
      <div className="update-actions">
        <button type="button" onClick={onCheck} disabled={checkDisabled(phase)}>{CHECK_NOW}</button>
        {phase.kind === 'available' && (
          <button type="button" className="primary" onClick={onInstall}>{`${phase.version} に更新して再起動`}</button>
        )}
      </div>
      <p className="small update-status" aria-live="polite">{statusLine(phase)}</p>
    </section>
  );
}
