// The row at the top of the tab screens that offers a new version and shows its
// installation; nothing for the other phases, or while dismissed.
import type { UpdatePhase } from '../api/commands';
import { bannerText, INSTALL_AND_RESTART, LATER } from '../update/updateText';

export interface UpdateBannerProps {
  phase: UpdatePhase;
  dismissed: boolean;
  onInstall: () => void;
  onLater: () => void;
}

export function UpdateBanner({ phase, dismissed, onInstall, onLater }: UpdateBannerProps) {
  const text = bannerText(phase);
  if (text === null || dismissed) return null;
  return (
    <div className="update-banner" role="status">
      <span className="message">{text}</span>
      {phase.kind === 'available' && (
        <>
          <button type="button" className="primary" onClick={onInstall}>{INSTALL_AND_RESTART}</button>
          <button type="button" onClick={onLater}>{LATER}</button>
        </>
      )}
    </div>
  );
}
