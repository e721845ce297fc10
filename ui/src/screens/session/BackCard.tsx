// The word's entry on a review's back and in a family detail, with the props of the shared
// word card, so that either can be drawn here.
import { useState, type ReactNode } from 'react';
import type { KinTree, WordEntry } from '../../api/commands';

export const PASS_CRITERION = '✓ 答え — どれか1つ出れば合格';

export interface BackCardProps {
  word: WordEntry;
  speak: (text: string) => void;
  sectionsExpanded?: boolean;
  showPassCriterion?: boolean;
  answerHead?: ReactNode;
  leadSection?: number;
  kin?: KinTree | null;
  onOpenKin?: (wordID: string, byKeyboard: boolean) => void;
}

export function BackCard({ word, speak, sectionsExpanded = true, showPassCriterion = false, answerHead, leadSection,
  kin, onOpenKin }: BackCardProps) {
  const [open, setOpen] = useState<Record<number, boolean>>({});
  const order = word.sections.map((_, i) => i);
  if (leadSection !== undefined && leadSection >= 0 && leadSection < order.length) {
    order.splice(leadSection, 1);
    order.unshift(leadSection);
  }
  const isOpen = (i: number) => open[i] ?? (i === leadSection || sectionsExpanded);
  return (
    <article className="word-card">
      <header className="word-head">
        <span className="badge level-badge">{`Lv.${String(word.level).padStart(2, '0')}`}</span>
        <h2 className="headword" lang="en">{word.word}</h2>
        {word.ipa && <span className="ipa" lang="en">[{word.ipa}]</span>}
        <button type="button" className="speak" aria-label="読み上げる" data-own-click
          onClick={() => speak(word.word)}>🔊</button>
      </header>
      {answerHead ?? (showPassCriterion && <h3 className="pass-criterion">{PASS_CRITERION}</h3>)}
      <p className="gloss">{word.gloss}</p>
      {showPassCriterion && <p className="muted small">ここから下は解説です。採点には関係しません</p>}
      {order.map((i) => (
        <section key={i} className="word-section">
          <h3 className="section-heading" onClick={() => setOpen({ ...open, [i]: !isOpen(i) })}>
            {word.sections[i]?.h}
          </h3>
          {isOpen(i) && <div className="section-body">{word.sections[i]?.body}</div>}
        </section>
      ))}
      {kin && (
        <section className="kin" aria-label="語のなかま">
          <h3 className="kin-title">🌿 語のなかま</h3>
          <p className="kin-summary muted small">{kin.summary}</p>
          {kin.chips.map((chip) => (
            <button key={chip.id} type="button" className={`kin-chip ${chip.stage}`} data-kin={chip.id}
              aria-label={chip.spoken} disabled={!onOpenKin}
              onClick={(event) => onOpenKin?.(chip.id, event.detail === 0)}>
              <span aria-hidden="true">{chip.mark}</span>{chip.label}
            </button>
          ))}
        </section>
      )}
    </article>
  );
}
