// Everything about one word: header, the answer layer (the only graded part in a review),
// the explanation layer (core, example, collapsible sections) and the family.
//
// Props (stable; later additions are optional only):
//   word               WordEntry from `word_get`
//   speak              (text) => void, never awaited
//   sectionsExpanded   default true: whether the collapsible sections start open (the
//                      setting sectionsExpandedByDefault); a change while shown resets them all
//   showPassCriterion  default false: true on a review's back (pass criterion and the note
//                      that the explanation is not graded)
//   answerHead         ReactNode shown instead of the pass-criterion heading
//   leadSection        index into word.sections of a section shown first and open
//   kin                KinTree from `word_kin`; null/absent: no family section
//   onOpenKin          (wordID, byKeyboard) => void; absent: chips are disabled. Each chip is
//                      a button `.kin-chip[data-kin="<wordID>"]`, for returning focus to it.
// The open/closed flags start fresh whenever word.id changes; to start fresh for the same
// word shown again, give the card a new React key.
import { useState, type ReactNode } from 'react';
import type { KinTree, WordEntry } from '../api/commands';
import { inkStyle, sectionStyle } from '../theme/theme';
import { LevelBadge, SpeakButton, ToeicBadge } from './Badges';
import { KinSection } from './KinSection';
import { Markdown, renderRichText } from './Markdown';
import './wordCard.css';

export const PASS_CRITERION = '✓ 答え — どれか1つ出れば合格';
export const EXPLANATION_HEADING = 'なぜそうなるか';
export const EXPLANATION_NOTE = 'ここから下は解説です。採点には関係しません';
export const CORE_HEADING = 'コア — この語の芯';

export interface WordCardProps {
  word: WordEntry;
  speak: (text: string) => void;
  sectionsExpanded?: boolean;
  showPassCriterion?: boolean;
  answerHead?: ReactNode;
  leadSection?: number;
  kin?: KinTree | null;
  onOpenKin?: (wordID: string, byKeyboard: boolean) => void;
}

const isCore = (heading: string) => heading.includes('コア');

// Flags chosen by hand, valid only for the word and the default they were chosen under.
interface HandFlags {
  wordID: string;
  expanded: boolean;
  open: Record<number, boolean>;
}

export function WordCard({
  word, speak, sectionsExpanded = true, showPassCriterion = false, answerHead, leadSection, kin, onOpenKin,
}: WordCardProps) {
  const [hand, setHand] = useState<HandFlags>({ wordID: word.id, expanded: sectionsExpanded, open: {} });
  const [leadClosed, setLeadClosed] = useState<{ wordID: string; closed: boolean }>({ wordID: word.id, closed: false });
  const chosen = hand.wordID === word.id && hand.expanded === sectionsExpanded ? hand.open : {};
  const isOpen = (index: number) => chosen[index] ?? sectionsExpanded;
  const toggle = (index: number) =>
    setHand({ wordID: word.id, expanded: sectionsExpanded, open: { ...chosen, [index]: !isOpen(index) } });
  const leadOpen = !(leadClosed.wordID === word.id && leadClosed.closed);

  const lead = leadSection !== undefined && leadSection >= 0 && leadSection < word.sections.length
    ? leadSection : undefined;
  const coreIndex = word.sections.findIndex((section) => isCore(section.h));
  const others = word.sections
    .map((section, index) => ({ section, index }))
    .filter(({ section, index }) => !isCore(section.h) && index !== lead);
  const explains = coreIndex >= 0 || word.example !== '' || lead !== undefined || others.length > 0;

  return (
    <article className="word-card selectable" data-word={word.id}>
      <header className="word-head">
        <div className="word-badges">
          <LevelBadge level={word.level} />
          {word.toeic && <ToeicBadge band={word.toeic.band} />}
        </div>
        <div className="word-title">
          <h1 className="headword" lang="en">{word.word}</h1>
          <SpeakButton onSpeak={() => speak(word.word)} />
        </div>
        {(word.ipa !== '' || word.kana !== '') && (
          <p className="phonetic">
            {word.ipa !== '' && <span className="ipa muted">[{word.ipa}]</span>}
            {word.kana !== '' && <span className="kana muted">{word.kana}</span>}
          </p>
        )}
      </header>

      <div className="answer-layer">
        {answerHead ?? (showPassCriterion && <p className="pass-criterion">{PASS_CRITERION}</p>)}
        <Markdown className="gloss" text={word.gloss} />
        {word.toeic?.sense && (
          <p className="toeic-sense">🎯 TOEIC では「{word.toeic.sense}」の意味で問われる</p>
        )}
      </div>

      {explains && (
        <div className="explanation-head">
          <h2 className="explanation-title">{EXPLANATION_HEADING}</h2>
          {showPassCriterion && <p className="explanation-note">{EXPLANATION_NOTE}</p>}
        </div>
      )}

      {lead !== undefined && (
        <CollapsibleSection heading={word.sections[lead]!.h} body={word.sections[lead]!.body} open={leadOpen}
          onToggle={() => setLeadClosed({ wordID: word.id, closed: leadOpen })} lead />
      )}

      {coreIndex >= 0 && (
        <section className="core-box">
          <h2 className="core-title">{CORE_HEADING}</h2>
          <Markdown text={word.sections[coreIndex]!.body} />
        </section>
      )}

      {word.example !== '' && (
        <section className="example-box">
          <h2 className="example-title">💡 例文</h2>
          <Markdown text={word.example} />
        </section>
      )}

      {others.map(({ section, index }) => (
        <CollapsibleSection key={index} heading={section.h} body={section.body} open={isOpen(index)}
          onToggle={() => toggle(index)} />
      ))}

      {kin && <KinSection headword={word.word} kin={kin} onOpenKin={onOpenKin} />}
    </article>
  );
}

// Renders the card's formatted texts ahead into the shared cache, so that drawing the card
// later does not parse them.
export function prepareWordCard(word: WordEntry) {
  renderRichText(word.gloss);
  if (word.example !== '') renderRichText(word.example);
  for (const section of word.sections) renderRichText(section.body);
}

function CollapsibleSection({ heading, body, open, onToggle, lead = false }: {
  heading: string; body: string; open: boolean; onToggle: () => void; lead?: boolean;
}) {
  return (
    <section className={lead ? 'word-section lead' : 'word-section'}>
      <button type="button" className="section-toggle ink" aria-expanded={open} style={inkStyle(sectionStyle(heading))}
        onClick={onToggle}>
        <span className="section-arrow" aria-hidden="true">{open ? '▾' : '▸'}</span>
        {heading}
      </button>
      {open && <Markdown className="section-body" text={body} />}
    </section>
  );
}
