// The レベル tab: the twelve levels with their counts and meters, then the words of one
// level in dictionary order. Counts and studied marks come from the engine; a level's
// list draws only the rows near the visible part, so a thousand words open and scroll
// without a long frame.
import { useLayoutEffect, useRef, useState } from 'react';
import type { Bridge } from '../api/bridge';
import type { ReviewState } from '../api/commands';
import { useAnswer } from '../api/useAnswer';
import { LevelBadge, levelText } from '../components/Badges';
import { Meter } from '../components/Meter';
import { plainGloss } from '../rules/display';
import { levelColor } from '../theme/theme';
import './levels.css';

export interface LevelsProps {
  bridge: Bridge;
  // The shell's states: the figures are asked for again whenever they change.
  states: readonly ReviewState[];
  onOpenWord: (wordID: string) => void;
}

export function Levels({ bridge, states, onOpenWord }: LevelsProps) {
  const [chosen, setChosen] = useState<number | null>(null);
  return chosen === null
    ? <LevelList bridge={bridge} states={states} onChoose={setChosen} />
    : <LevelWords bridge={bridge} states={states} level={chosen} onBack={() => setChosen(null)} onOpenWord={onOpenWord} />;
}

function LevelList({ bridge, states, onChoose }: { bridge: Bridge; states: readonly ReviewState[];
  onChoose: (level: number) => void }) {
  const levels = useAnswer(() => bridge.invoke('levels_list'), [bridge, states]);

  return (
    <div className="screen levels">
      <h1 className="screen-title">レベル</h1>
      <ul className="row-list">
        {levels?.map(({ level, entries, studied }) => (
          <li key={level}>
            <button type="button" className="list-row level-row" data-level={level} onClick={() => onChoose(level)}>
              <LevelBadge level={level} />
              <span className="level-count figures"><strong>{entries} 語</strong></span>
              <span className="level-studied figures muted">{studied} 語 学習済み</span>
              <Meter done={studied} total={entries} colour={levelColor(level)} label={`${levelText(level)} の学習済み`} />
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

// Height of one word row (levels.css sets the same). Rows are drawn in blocks, with a block
// of margin beyond each edge of the view, so that scrolling re-renders only now and then.
export const WORD_ROW_HEIGHT = 44;
const BLOCK = 16;

// The rows to draw, [first, last), given where the list's top is relative to the viewport.
export function visibleRows(listTop: number, viewportHeight: number, count: number): [number, number] {
  const top = Math.floor(-listTop / WORD_ROW_HEIGHT);
  const bottom = Math.ceil((viewportHeight - listTop) / WORD_ROW_HEIGHT);
  const first = Math.max(0, (Math.floor(top / BLOCK) - 1) * BLOCK);
  const last = Math.min(count, (Math.ceil(bottom / BLOCK) + 1) * BLOCK);
  return [Math.min(first, count), Math.max(Math.min(first, count), last)];
}

function LevelWords({ bridge, states, level, onBack, onOpenWord }: { bridge: Bridge; states: readonly ReviewState[];
  level: number; onBack: () => void; onOpenWord: (wordID: string) => void }) {
  const rows = useAnswer(() => bridge.invoke('level_words', { level }), [bridge, level, states]);
  const [range, setRange] = useState<[number, number]>([0, 0]);
  const list = useRef<HTMLUListElement>(null);

  const count = rows?.length ?? 0;
  useLayoutEffect(() => {
    const update = () => {
      const top = list.current?.getBoundingClientRect().top ?? 0;
      const next = visibleRows(top, window.innerHeight, count);
      setRange((known) => (known[0] === next[0] && known[1] === next[1] ? known : next));
    };
    update();
    document.addEventListener('scroll', update, { capture: true, passive: true });
    window.addEventListener('resize', update);
    return () => {
      document.removeEventListener('scroll', update, { capture: true });
      window.removeEventListener('resize', update);
    };
  }, [count]);

  const [first, last] = range;
  return (
    <div className="screen level-words">
      <button type="button" className="back" onClick={onBack}>← レベル</button>
      <h1 className="screen-title">{levelText(level)}</h1>
      <ul ref={list} className="row-list word-rows" style={{ height: count * WORD_ROW_HEIGHT }} data-rows={count}>
        {/* Only the rows in view exist: each says where it stands in the whole list. */}
        {rows?.slice(first, last).map((row, i) => (
          <li key={row.id} style={{ top: (first + i) * WORD_ROW_HEIGHT }} aria-setsize={count} aria-posinset={first + i + 1}>
            <button type="button" className="list-row word-row" data-word={row.id} onClick={() => onOpenWord(row.id)}>
              <strong className="word-row-headword" lang="en">{row.word}</strong>
              <span className="word-row-gloss muted">{plainGloss(row.gloss)}</span>
              {row.studied && <span className="studied-mark" aria-label="学習済み">✓</span>}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
