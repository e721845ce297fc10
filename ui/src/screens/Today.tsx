// The home tab: what is due, the level or TOEIC mode of new words, the session entries,
// the four-choice introduction once, and the words recently found hard. Every figure
// and threshold comes from the engine (`today_overview`); the wording never blames a backlog.
import type { ToeicModeName, TodayOverview } from '../api/commands';
import { LevelBadge } from '../components/Badges';
import { Markdown } from '../components/Markdown';
import { levelColor } from '../theme/theme';
import { Picture } from '../components/Picture';
import { Tile } from '../components/Tile';
import './today.css';

export const TOEIC_MODES: ReadonlyArray<{ mode: ToeicModeName; label: string }> = [
  { mode: 'off', label: 'レベル別' },
  { mode: 'core', label: 'TOEIC 必須' },
  { mode: 'corePlus', label: 'TOEIC 必須＋上級' },
];

export interface TodayProps {
  overview: TodayOverview;
  selectedLevel: number;
  toeicMode: ToeicModeName;
  onChooseLevel: (level: number) => void;
  onChooseToeicMode: (mode: ToeicModeName) => void;
  onStart: (queue: string[], limit: number) => void;
  onOpenWord: (wordID: string) => void;
  onAnswerIntro: (accepted: boolean) => void;
}

export function Today({
  overview, selectedLevel, toeicMode, onChooseLevel, onChooseToeicMode, onStart, onOpenWord, onAnswerIntro,
}: TodayProps) {
  const { queue, dueCount, shortQueue, comeback } = overview;
  return (
    <div className="screen today">
      <h1 className="screen-title">今日の学習</h1>
      {comeback ? (
        <div className="today-message">
          <p>たまった復習は、数回に分けて出します。今回は {queue.length} 語、残り {dueCount - queue.length} 語は次回以降でかまいません。</p>
          <p className="small muted">新しい語は、復習が落ち着いたらまた出します。</p>
        </div>
      ) : (
        <p className="today-message">
          {dueCount > 0 ? `復習の期限が来た語が ${dueCount} 語あります。` : '期限の復習はありません。新しい語に進みましょう。'}
        </p>
      )}

      <div className="tiles">
        <Tile value={dueCount} label="復習" colour="var(--accent)" />
        <Tile value={overview.studied} label="学習済み" colour="rgb(60, 170, 170)" />
        <Tile value={overview.total} label="総語数" colour="rgb(95, 95, 190)" />
      </div>

      <h2 className="section-title">新規語のレベル</h2>
      <div className="chips level-chips" role="group" aria-label="新規語のレベル">
        {overview.levels.map((level) => (
          <button key={level} type="button" className="chip level-chip figures" aria-pressed={level === selectedLevel}
            style={{ borderColor: levelColor(level) }} onClick={() => onChooseLevel(level)}>
            {String(level).padStart(2, '0')}
          </button>
        ))}
      </div>

      {overview.hasToeicTags && (
        <>
          <h2 className="section-title">TOEIC® 頻出語</h2>
          <div className="chips toeic-chips" role="group" aria-label="TOEIC 頻出語">
            {TOEIC_MODES.map(({ mode, label }) => (
              <button key={mode} type="button" className="chip" aria-pressed={mode === toeicMode}
                onClick={() => onChooseToeicMode(mode)}>
                {label}
              </button>
            ))}
          </div>
          {toeicMode !== 'off' && (
            <p className="small muted toeic-note">
              レベルをまたいで、TOEIC に出る語だけを出題します（対象 {overview.toeicCandidates} 語）。
            </p>
          )}
        </>
      )}

      {overview.showsQuizIntro && (
        <section className="notice quiz-intro">
          <h2 className="quiz-intro-title">復習を4択で確かめる</h2>
          <p>「思い出せたつもり」を減らすために、学んだ語の復習を4択で確かめられます。設定でいつでも戻せます。</p>
          <div className="quiz-intro-buttons">
            <button type="button" onClick={() => onAnswerIntro(true)}>試す</button>
            <button type="button" onClick={() => onAnswerIntro(false)}>今はしない</button>
          </div>
        </section>
      )}

      <div className="session-entries">
        {queue.length === 0 && <Picture name="empty_all_done" size={160} />}
        {queue.length > 0 ? (
          <button type="button" className="primary wide start" onClick={() => onStart(queue, overview.comebackBatchSize)}>
            学習を始める（{queue.length} 語・約 {overview.queueMinutes} 分）
          </button>
        ) : (
          <button type="button" className="primary wide start" disabled>今日の分は終わりました</button>
        )}
        {shortQueue.length > 0 && (
          <button type="button" className="short-start" onClick={() => onStart(shortQueue, overview.shortSessionSize)}>
            {overview.shortMinutes} 分だけ（{shortQueue.length} 語）
          </button>
        )}
      </div>

      {overview.weak.length > 0 && (
        <>
          <h2 className="section-title">苦手ぎみの語</h2>
          <ul className="row-list weak-list">
            {overview.weak.map((word) => (
              <li key={word.id}>
                <button type="button" className="list-row weak-row" data-word={word.id} onClick={() => onOpenWord(word.id)}>
                  <LevelBadge level={word.level} />
                  <span className="headword weak-headword" lang="en">{word.word}</span>
                  <Markdown className="weak-gloss muted" text={word.gloss} />
                </button>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}
