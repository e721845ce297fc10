// The dictionary's sources and licences: data/NOTICE as shipped, embedded with the screens.
import { useEffect, useState } from 'react';

export const NOTICE_PATH = './NOTICE.txt';

export function DataSources({ onBack }: { onBack: () => void }) {
  const [notice, setNotice] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    void fetch(NOTICE_PATH).then((response) => response.text()).then((text) => { if (current) setNotice(text); },
      () => { if (current) setNotice(''); });
    return () => { current = false; };
  }, []);
  return (
    <div className="screen data-sources">
      <button type="button" className="back" onClick={onBack}>← 戻る</button>
      <h1 className="screen-title">辞書データ</h1>
      {notice !== null && <pre className="notice-text selectable">{notice}</pre>}
    </div>
  );
}
