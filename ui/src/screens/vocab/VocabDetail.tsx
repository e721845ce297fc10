// The detail of the vocabulary size: the current figures, the trend of past measurements
// and the notes.
import type { VocabOverview } from '../../api/commands';
import { CurrentNumbers, lastMeasuredText } from './VocabCard';
import { LearnedLine, VocabNotes, VocabTrend } from './VocabPieces';
import './vocab.css';

export const TREND_NOTE = 'グラフは測った日の値です。いまの推定は、その後の学習と復習で変わります。';

export function VocabDetail({ overview, onBack }: { overview: VocabOverview | null; onBack: () => void }) {
  return (
    <div className="screen vocab-detail">
      <button type="button" className="back" onClick={onBack}>← 戻る</button>
      <h1 className="screen-title">語彙サイズ</h1>
      {overview && (
        <>
          <div className="vocab-card">
            {overview.unlearnedTotal > 0 ? <CurrentNumbers overview={overview} />
              : <LearnedLine learned={overview.learnedShown} />}
            {overview.records.length > 0 && <p className="small muted">{lastMeasuredText(overview)}</p>}
          </div>
          {overview.records.length >= 2 && (
            <>
              <h2 className="section-title">これまでの測定</h2>
              <VocabTrend records={overview.records} />
              <p className="small muted">{TREND_NOTE}</p>
            </>
          )}
          <VocabNotes dictSize={overview.dictSize} />
        </>
      )}
    </div>
  );
}
