// The settings tab. So far: the sections setting of word cards and the two requests the
// shell itself answers (open sync, reset progress); the rest of the screen comes later.
import type { ReactNode } from 'react';
import { TitleOnly } from './TitleOnly';

export interface SettingsProps {
  sectionsExpanded: boolean;
  onChangeSections: (expanded: boolean) => void;
  onOpenSync: () => void;
  onResetProgress: () => void;
  updateSection: ReactNode;  // the update section, when the build checks for updates
}

export function Settings({ sectionsExpanded, onChangeSections, onOpenSync, onResetProgress, updateSection }: SettingsProps) {
  return (
    <TitleOnly title="設定">
      <label className="setting-check">
        <input type="checkbox" checked={sectionsExpanded} onChange={(event) => onChangeSections(event.target.checked)} />
        語源や多義マップを開いた状態で表示
      </label>
      <p className="small muted">
        オフにすると、語源の解剖・多義マップ・頻出チャンクなどの節は折りたたんだ状態で表示されます（クリックで開閉できます）。
      </p>
      <h2 className="section-title">同期</h2>
      <button type="button" className="wide" onClick={onOpenSync}>端末間の同期</button>
      {updateSection}
      <h2 className="section-title">データ</h2>
      <button type="button" className="danger" onClick={onResetProgress}>学習の進捗をリセット</button>
    </TitleOnly>
  );
}
