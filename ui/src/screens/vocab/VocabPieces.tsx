// The pieces the vocabulary-size screens share: the headline, the breakdown, the notes,
// the level bars and the trend. Every figure arrives rounded from the engine. The figures
// are phrasing content, since the card's button holds them.
import type { VocabBreakdown as Breakdown, VocabHeadline as Headline, VocabRecordFigures, VocabTally } from '../../api/commands';
import { ACCENT } from '../../theme/theme';
import { dayLabel, rangeText, shownText, trendLabel, trendTooltip, vocabNumber, vocabTrend } from '../../rules/vocab';

export const WORDS_PER_LEVEL = 3;
export const REMEASURE_LINE = '測り直すと、より確かになります';
const CORRECT_COLOUR = 'rgb(80, 180, 100)';
const WRONG_COLOUR = 'rgb(220, 80, 80)';

export function VocabHeadline({ headline }: { headline: Headline }) {
  const range = rangeText(headline.range);
  return (
    <span className="vocab-headline">
      <span className="vocab-estimate">{shownText(headline.estimate)}</span>
      {range !== null && <span className="vocab-range muted">{range}</span>}
    </span>
  );
}

export function VocabBreakdown({ breakdown }: { breakdown: Breakdown }) {
  return (
    <span className="vocab-breakdown">
      <span>学んで覚えている分: {shownText(breakdown.learned)}</span>
      <span>まだ学んでいない語のうち、知っている分: {shownText(breakdown.unlearned)}</span>
    </span>
  );
}

export function LearnedLine({ learned }: { learned: number | null }) {
  return <span className="vocab-learned">学んで覚えている語: {shownText(learned)}</span>;
}

export function VocabNotes({ dictSize }: { dictSize: number }) {
  return (
    <div className="vocab-notes small muted">
      <p>まだ学んでいない語から各レベル{WORDS_PER_LEVEL}語を抜き取って測った目安です。幅は抜き取りの誤差で、保証ではありません。</p>
      <p>学んで覚えている分は、復習が滞ると下がります。</p>
      <p>この辞書（{vocabNumber(dictSize)}語）の中での数字です。</p>
    </div>
  );
}

const BAR_HEIGHT = 48;

export function VocabLevelBars({ tallies }: { tallies: readonly VocabTally[] }) {
  const scale = Math.max(3, ...tallies.map((tally) => tally.asked));
  return (
    <div className="vocab-level-bars">
      <div className="vocab-bars">
        {tallies.map((tally, i) => {
          const dontKnow = tally.asked - tally.correct - tally.wrong;
          const label = `レベル${i + 1}: 正解${tally.correct}・不正解${tally.wrong}・わからない${dontKnow}`;
          const segments: Array<[number, string]> = [[tally.correct, CORRECT_COLOUR], [tally.wrong, WRONG_COLOUR],
            [dontKnow, 'color-mix(in srgb, var(--muted) 45%, transparent)']];
          return (
            <div key={i} className="vocab-bar-column">
              <div className="vocab-bar" role="img" aria-label={label} title={label} style={{ height: BAR_HEIGHT }}>
                {segments.filter(([count]) => count > 0).map(([count, colour], k) => (
                  <div key={k} style={{ height: (count / scale) * BAR_HEIGHT, background: colour }} />
                ))}
              </div>
              <span className="small muted">{i + 1}</span>
            </div>
          );
        })}
      </div>
      <p className="vocab-legend small muted">
        <span className="swatch" style={{ background: CORRECT_COLOUR }} />正解 ／ <span className="swatch"
          style={{ background: WRONG_COLOUR }} />不正解 ／ <span className="swatch dont-know-swatch" />わからない
      </p>
    </div>
  );
}

// The stored figures of each measurement over time: a band from low to high and a line
// through the estimates, stretched to the width; the dots and labels are HTML so that
// they keep their shape.
export function VocabTrend({ records }: { records: readonly VocabRecordFigures[] }) {
  const trend = vocabTrend(records);
  if (!trend) return null;
  const { points } = trend;
  const band = [...points.map((p) => `${p.x},${p.high}`), ...[...points].reverse().map((p) => `${p.x},${p.low}`)].join(' ');
  const line = points.map((p) => `${p.x},${p.estimate}`).join(' ');
  return (
    <div className="vocab-trend">
      <div className="vocab-trend-scale small muted">
        <span>{vocabNumber(trend.top)}語</span>
        <span>{vocabNumber(trend.bottom)}語</span>
      </div>
      <div className="vocab-trend-body">
        <div className="vocab-trend-plot" role="img" aria-label={trendLabel(trend)}>
          <svg viewBox="0 0 100 100" preserveAspectRatio="none" aria-hidden="true">
            <polygon points={band} fill={ACCENT} fillOpacity={0.16} />
            <polyline points={line} fill="none" stroke={ACCENT} strokeWidth={2} vectorEffect="non-scaling-stroke" />
          </svg>
          {points.map((p) => (
            <span key={p.record.day} className="vocab-trend-dot" title={trendTooltip(p.record)}
              style={{ left: `${p.x}%`, top: `${p.estimate}%` }} />
          ))}
        </div>
        <div className="vocab-trend-days small muted">
          <span>{dayLabel(points[0]!.record.day)}</span>
          <span>{dayLabel(points[points.length - 1]!.record.day)}</span>
        </div>
      </div>
    </div>
  );
}
