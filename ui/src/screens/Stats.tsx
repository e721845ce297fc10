// The 記録 tab: the record's tiles, thirty days of activity and of coming reviews, and the
// progress per level. Every figure is the engine's (`stats_overview`), asked for again
// whenever the tab is shown or the states change. The backlog is "waiting", never red.
import type { ReactNode } from 'react';
import type { Bridge } from '../api/bridge';
import type { DayCount, ReviewState } from '../api/commands';
import { useAnswer } from '../api/useAnswer';
import { levelText } from '../components/Badges';
import { Meter } from '../components/Meter';
import { Picture } from '../components/Picture';
import { Tile } from '../components/Tile';
import { CHART_HEIGHT, barHeights, barTooltip } from '../rules/display';
import { ACCENT, levelColor } from '../theme/theme';
import './stats.css';

export const EMPTY_RECORD_LINE = '学習を始めると、ここに記録が育っていきます';
export const ACTIVITY_NOTE = 'ReviewState は直近1件しか持たないので、これは「その日に最後に触れた語の数」です'
  + ' （日別のレビュー総数は現在の状態からは復元できません）。';
const FORECAST_COLOUR = 'rgb(60, 170, 170)';
const STREAK_COLOUR = 'rgb(220, 140, 50)';

export interface StatsProps {
  bridge: Bridge;
  states: readonly ReviewState[];
  // The vocabulary-size card, placed under the tiles.
  vocabularyCard?: ReactNode;
}

export function Stats({ bridge, states, vocabularyCard }: StatsProps) {
  const stats = useAnswer(() => bridge.invoke('stats_overview'), [bridge, states]);

  return (
    <div className="screen stats" data-loaded={stats ? 'yes' : 'no'}>
      <h1 className="screen-title">記録</h1>
      {stats && (
        <>
          {stats.studied === 0 && (
            <div className="empty-record">
              <Picture name="empty_stats" size={140} />
              <p className="muted">{EMPTY_RECORD_LINE}</p>
            </div>
          )}
          <div className="tiles">
            <Tile value={stats.studied} label="学習済み" colour={ACCENT} />
            <Tile value={stats.streak} label="継続日数" colour={STREAK_COLOUR} />
            <Tile value={stats.waiting} label="復習待ち" colour="var(--muted)" />
          </div>
          {vocabularyCard}
          <h2 className="section-title">直近30日に触れた語</h2>
          <BarChart days={stats.activity} colour={ACCENT} label="直近30日に触れた語" />
          <p className="small muted">{ACTIVITY_NOTE}</p>
          <h2 className="section-title">今後30日の復習予定</h2>
          <BarChart days={stats.forecast} colour={FORECAST_COLOUR} label="今後30日の復習予定" />
          <h2 className="section-title">レベル別</h2>
          <ul className="stats-levels">
            {stats.levels.map(({ level, entries, studied }) => (
              <li key={level} className="stats-level" data-level={level}>
                <span className="figures">{levelText(level)}</span>
                <Meter done={studied} total={entries} colour={levelColor(level)} label={`${levelText(level)} の学習済み`} />
                <span className="figures muted stats-level-count">{studied} / {entries}</span>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

// One equal-width column per day, oldest at the left, each with its date and count as tooltip.
export function BarChart({ days, colour, label }: { days: readonly DayCount[]; colour: string; label: string }) {
  const heights = barHeights(days.map((day) => day.count));
  return (
    <div className="bar-chart" role="img" aria-label={label} style={{ height: CHART_HEIGHT }}>
      {days.map((day, i) => (
        <div key={day.date} className="bar-column" title={barTooltip(day.date, day.count)}>
          <div className="bar" style={{ height: heights[i], background: colour }} />
        </div>
      ))}
    </div>
  );
}
