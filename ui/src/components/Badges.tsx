// Small pieces several screens share: the level and TOEIC badges, the speak button and
// the scroll mark of detail screens.
import { useEffect, useRef, type MouseEvent } from 'react';
import { levelColor } from '../theme/theme';

export function levelText(level: number): string {
  return `Lv.${String(level).padStart(2, '0')}`;
}

export function LevelBadge({ level }: { level: number }) {
  return <span className="badge level-badge" style={{ background: levelColor(level) }}>{levelText(level)}</span>;
}

// "plus" is the advanced band; every other band is the plain mark.
export function ToeicBadge({ band }: { band: string }) {
  return <span className="badge toeic-badge">{band === 'plus' ? 'TOEIC 上級' : 'TOEIC'}</span>;
}

// Speaks and goes no further: on a review front the press must not also turn the card.
export function SpeakButton({ onSpeak, size = 28 }: { onSpeak: () => void; size?: number }) {
  const stop = (event: MouseEvent) => event.stopPropagation();
  return (
    <button type="button" className="speak" aria-label="読み上げる" style={{ fontSize: size }}
      onMouseDown={stop} onPointerDown={stop}
      onClick={(event) => { event.stopPropagation(); onSpeak(); }}>
      🔊
    </button>
  );
}

// Placed first in a detail screen: when the word changes inside the same screen, the view
// returns to its top instead of keeping the previous word's scroll position.
export function ScrollToTop({ wordID }: { wordID: string }) {
  const mark = useRef<HTMLDivElement>(null);
  useEffect(() => {
    mark.current?.scrollIntoView?.({ block: 'start' });
  }, [wordID]);
  return <div ref={mark} className="scroll-mark" aria-hidden="true" />;
}
