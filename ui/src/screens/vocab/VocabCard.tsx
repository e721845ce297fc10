// The "語彙サイズ" card of the 記録 tab: the current estimate, or an invitation to
// measure, and the ways to the measurement and the detail. While the quiz index is built
// (`measurable` null) it takes its final shape with the measure button disabled.
import type { VocabOverview } from '../../api/commands';
import { dayLabel, vocabCardState } from '../../rules/vocab';
import { LearnedLine, REMEASURE_LINE, VocabBreakdown, VocabHeadline } from './VocabPieces';
import './vocab.css';

export const MEASURE_INVITATION = 'まだ学んでいない語も含めて、いま何語くらい知っているかを測れます。';
const ALL_LEVELS = new Array<boolean>(12).fill(true);

export function lastMeasuredText(overview: VocabOverview): string | null {
  const newest = overview.records[0];
  return newest ? `最後に測った日: ${dayLabel(newest.day)}` : null;
}

// The current figures: headline, breakdown, and the line that asks to measure again.
export function CurrentNumbers({ overview }: { overview: VocabOverview }) {
  const current = overview.current;
  if (!current) return null;
  return (
    <>
      <VocabHeadline headline={current.headline} />
      <VocabBreakdown breakdown={current.breakdown} />
      {current.unmeasured.length > 0 && <span className="small muted vocab-remeasure">{REMEASURE_LINE}</span>}
    </>
  );
}

export interface VocabCardProps {
  overview: VocabOverview;
  onMeasure: () => void;
  onOpenDetail: () => void;
}

export function VocabCard({ overview, onMeasure, onOpenDetail }: VocabCardProps) {
  const known = overview.measurable !== null;
  const state = vocabCardState(overview.records.length > 0, overview.unlearnedTotal, overview.learned,
    overview.measurable ?? ALL_LEVELS);
  if (!state.showsCard) return null;
  const measureButton = (label: string, primary: boolean) => state.canMeasure && (
    <button type="button" className={primary ? 'primary vocab-measure' : 'vocab-measure'} disabled={!known}
      onClick={onMeasure}>{label}</button>
  );
  const learned = <LearnedLine learned={overview.learnedShown} />;
  return (
    <section className="vocab-section" aria-labelledby="vocab-card-title">
      <h2 className="section-title" id="vocab-card-title">語彙サイズ</h2>
      <div className="vocab-card" data-kind={state.kind} data-day={overview.day} aria-busy={!known}>
        {state.kind === 'allLearned' && (state.opensDetail
          ? <button type="button" className="vocab-open" onClick={onOpenDetail}>{learned}<span className="chevron">›</span></button>
          : learned)}
        {state.kind === 'before' && (
          <>
            {state.showsLearned && learned}
            {state.showsDescription && <p className="muted">{MEASURE_INVITATION}</p>}
            {measureButton('語彙サイズを測る', true)}
          </>
        )}
        {state.kind === 'measured' && (
          <>
            <button type="button" className="vocab-open" onClick={onOpenDetail}>
              <span className="vocab-open-figures">
                <CurrentNumbers overview={overview} />
                <span className="small muted">{lastMeasuredText(overview)}</span>
              </span>
              <span className="chevron" aria-hidden="true">›</span>
            </button>
            {measureButton('もう一度測る', false)}
          </>
        )}
      </div>
    </section>
  );
}
