// The session's fixed tables and the two layout rules it draws with: the label of an
// interval on a button, and which edge zone a click in the card frame hits.
import type { Rating } from '../../rules/quiz';

export interface RatingView {
  value: Rating;
  emoji: string;
  label: string;
  criterion: string;
  tint: string;
}

export const RATINGS: readonly RatingView[] = [
  { value: 1, emoji: '🔴', label: 'もう一度', criterion: '出なかった', tint: 'rgb(220, 80, 80)' },
  { value: 2, emoji: '🟡', label: 'むずかしい', criterion: '時間がかかった', tint: 'rgb(220, 160, 60)' },
  { value: 3, emoji: '🟢', label: 'できた', criterion: '数秒で出た', tint: 'rgb(80, 180, 100)' },
  { value: 4, emoji: '⭐️', label: 'かんたん', criterion: '即答', tint: 'rgb(102, 92, 230)' },
];

export const EDGE_RATINGS = RATINGS.slice(0, 3);

export const tintOf = (rating: Rating) => RATINGS[rating - 1]!.tint;

export const UNDO_CLICK_ZONE = 0.22;
export const GRADE_CLICK_ZONE = 0.28;
export const FOOTER_GAP = 0.35;
export const FLASH_MS = 220;

export function nextDueLabel(days: number): string {
  if (days < 1) return '今日';
  if (days === 1) return '明日';
  if (days < 30) return `${days}日後`;
  if (days < 365) return `${Math.floor(days / 30)}か月後`;
  const years = days / 365;
  return years < 10 ? `${years.toFixed(1)}年後` : `${Math.floor(years)}年後`;
}

export type Zone = { zone: 'undo' } | { zone: 'next' } | { zone: 'band'; rating: Rating } | null;

export interface ZoneScene {
  revealed: boolean;
  question: boolean;  // the word is shown as a question
  canUndo: boolean;
}

// x and y relative to the visible frame of the card area, not its scrolled content.
export function zoneAt(x: number, y: number, width: number, height: number, scene: ZoneScene): Zone {
  if (x < UNDO_CLICK_ZONE * width) return scene.canUndo ? { zone: 'undo' } : null;
  if (!scene.revealed || x <= (1 - GRADE_CLICK_ZONE) * width) return null;
  if (scene.question) return { zone: 'next' };
  const band = Math.min(2, Math.max(0, Math.floor((y / height) * 3)));
  return { zone: 'band', rating: (band + 1) as Rating };
}

// What the session's polite live region says: the result of an answered question; else a
// new card's headword (unless the question hides it) and the count; else the end.
export interface Announcement {
  word: string | null;  // English, read with an English voice
  text: string;
}

export function sessionAnnouncement(scene: {
  finished: boolean; word: string | null; showsHeadword: boolean; position: number; length: number;
  result: { heading: string; answer: string | null } | null;
}): Announcement {
  if (scene.finished) return { word: null, text: '今日のセッション完了' };
  if (scene.result) {
    return { word: null, text: scene.result.answer ? `${scene.result.heading}。${scene.result.answer}` : scene.result.heading };
  }
  return { word: scene.showsHeadword ? scene.word : null, text: `${scene.position} / ${scene.length}` };
}
