// A word's family on its card: the word as the trunk, each member a chip marked with the
// learner's stage. Stages differ by mark and line style as well as by colour.
import type { KinStageName, KinTree } from '../api/commands';

export const KIN_STAGE_VIEW: Record<KinStageName, { mark: string; label: string }> = {
  unseen: { mark: '○', label: '未習' },
  learning: { mark: '◐', label: '学習中' },
  retained: { mark: '✓', label: '定着' },
};
export const KIN_STAGES: readonly KinStageName[] = ['unseen', 'learning', 'retained'];

export interface KinSectionProps {
  headword: string;
  kin: KinTree;
  // Called with the member's id and whether Enter or Space pressed it; without it the
  // chips only show the family.
  onOpenKin?: (wordID: string, byKeyboard: boolean) => void;
}

export function KinSection({ headword, kin, onOpenKin }: KinSectionProps) {
  return (
    <section className="kin" role="region" aria-label="語のなかま">
      <h2 className="kin-title">🌿 語のなかま</h2>
      <p className="kin-summary muted small figures">{kin.summary}</p>
      <div className="kin-tree">
        <div className="kin-trunk" lang="en">{headword}</div>
        <ul className="kin-branches">
          {kin.chips.map((chip) => (
            <li key={chip.id} className="kin-branch">
              <span className="kin-connector" aria-hidden="true" />
              {/* Named by its content, so that the word is read as English and its stage as Japanese. */}
              <button type="button" className={`kin-chip ${chip.stage}`} data-kin={chip.id} disabled={!onOpenKin}
                // A click made by Enter or Space on the focused chip carries no pointer detail.
                onClick={(event) => onOpenKin?.(chip.id, event.detail === 0)}>
                <span className="kin-mark" aria-hidden="true">{chip.mark}</span>
                <span lang="en">{chip.label}</span>
                <span className="visually-hidden">（{KIN_STAGE_VIEW[chip.stage].label}）</span>
              </button>
            </li>
          ))}
        </ul>
      </div>
      <p className="kin-legend muted small" aria-hidden="true">
        {KIN_STAGES.map((stage) => (
          <span key={stage} className={`kin-legend-item ${stage}`}>
            <span className="kin-mark">{KIN_STAGE_VIEW[stage].mark}</span>{KIN_STAGE_VIEW[stage].label}
          </span>
        ))}
      </p>
    </section>
  );
}
