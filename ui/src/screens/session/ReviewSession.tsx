// The review session: one card at a time, self-graded or asked as a question, with undo,
// further batches and word-family details stacked over the back. The model decides; this
// draws it and turns the window's keys and the card's clicks into its operations.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type MouseEvent,
  type ReactNode } from 'react';
import type { KinTree, ReviewView, WordEntry } from '../../api/commands';
import type { FocusedControl } from '../../rules/advanced';
import { backClickReady, type Rating } from '../../rules/quiz';
import { strongSegments } from '../../rules/emphasis';
import { LevelBadge, SpeakButton } from '../../components/Badges';
import { MixedText } from '../../components/Markdown';
import { inkStyle } from '../../theme/theme';
import { WordCard, prepareWordCard } from '../../components/WordCard';
import { afterPaint } from '../../afterPaint';
import { SessionModel, type PeekClosed, type SessionFailure } from './sessionModel';
import { RETRY_LABEL, failureText, skipLabel } from './failureText';
import { EDGE_RATINGS, FLASH_MS, FOOTER_GAP, GRADE_CLICK_ZONE, RATINGS, UNDO_CLICK_ZONE, nextDueLabel,
  sessionAnnouncement, tintOf, zoneAt } from './sessionRules';
import './session.css';

export interface ReviewSessionProps {
  model: SessionModel;
  onClose: () => void;
  speak: (text: string) => void;
  sectionsExpanded: boolean;
  kinFor: ((wordID: string) => Promise<KinTree | null>) | null;
  /** A row shown above the card, inside the session's landmark (the unsaved-grades banner). */
  banner?: ReactNode;
}


// What kind of control has the focus, for the Space and Enter ownership rule.
function focusedControl(): { onChip: boolean; control: FocusedControl } {
  const active = document.activeElement as HTMLElement | null;
  const control = (active?.dataset?.control ?? 'other') as FocusedControl;
  return { onChip: !!active?.classList?.contains('kin-chip'), control };
}

function blurFocus() {
  const active = document.activeElement as HTMLElement | null;
  if (active && active !== document.body) active.blur();
}

// The family of a word, fetched after the scene is painted and again whenever `epoch`
// changes, so that the stages follow grades.
function useKin(kinFor: ReviewSessionProps['kinFor'], wordID: string | null, shown: boolean, epoch: number) {
  const [kin, setKin] = useState<{ id: string; tree: KinTree | null } | null>(null);
  useEffect(() => {
    if (!kinFor || !wordID || !shown) return;
    let live = true;
    const cancel = afterPaint(() => {
      void kinFor(wordID).then((tree) => { if (live) setKin({ id: wordID, tree }); });
    });
    return () => {
      live = false;
      cancel();
    };
  }, [kinFor, wordID, shown, epoch]);
  return kin && kin.id === wordID ? kin.tree : null;
}

export function ReviewSession({ model, onClose, speak, sectionsExpanded, kinFor, banner }: ReviewSessionProps) {
  useSyncExternalStore(model.subscribe, model.getVersion);
  const frame = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const [viewportHeight, setViewportHeight] = useState(600);
  const [flash, setFlash] = useState(false);
  const scrollBeforePeek = useRef(0);
  const focusAfter = useRef<{ chip?: string; back?: boolean } | null>(null);
  const view = model.view;
  const peeking = model.peek.length > 0;

  useEffect(() => { model.start(); }, [model]);

  // Measure the visible height while it is not zero (it is while a detail hides the area).
  useLayoutEffect(() => {
    const area = scroller.current;
    if (!area) return;
    const measure = () => { if (area.clientHeight > 0) setViewportHeight(area.clientHeight); };
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(area);
    return () => observer?.disconnect();
  }, []);

  // A new word or side starts at the top.
  const sceneKey = `${model.index}/${model.revealed}/${view?.word.id ?? ''}/${model.queue.length}`;
  useLayoutEffect(() => { if (scroller.current) scroller.current.scrollTop = 0; }, [sceneKey]);

  // Fetched while the front shows, so that turning draws the back with its family at once:
  // only grades and undo change the stages, and either shows another scene.
  const kin = useKin(kinFor, view?.word.id ?? null, view !== null, model.done);

  // Once the front is painted: the back's formatted text and the next word's view.
  useEffect(() => {
    if (!view || model.revealed) return;
    return afterPaint(() => {
      prepareWordCard(view.word);
      model.fetchAhead();
    });
  }, [model, view, model.revealed]);

  const closePeekWithFocus = useCallback((closed: PeekClosed | null) => {
    if (!closed) return;
    if (closed.removed.byKey) focusAfter.current = { chip: closed.removed.word.id };
    else if (closed.stillPeeking) focusAfter.current = { back: true };
    else { focusAfter.current = null; blurFocus(); }
  }, []);

  // Keys: one handler for the whole window while the session is open.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const stackBefore = model.peek;
      const outcome = model.onKey({
        key: event.key, at: event.timeStamp, repeat: event.repeat,
        modified: event.metaKey || event.ctrlKey || event.altKey,
        isComposing: event.isComposing, keyCode: event.keyCode,
      }, focusedControl(), onClose);
      if (model.peek.length < stackBefore.length) {
        closePeekWithFocus({ removed: stackBefore.at(-1)!, stillPeeking: model.peek.length > 0 });
      }
      if (outcome.preventDefault) event.preventDefault();
      // The focused button must not also be pressed by the key the session took.
      if (outcome.shortcut) blurFocus();
    };
    // A button that merely kept the focus after a click is never pressed by Space's release.
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.key !== ' ' || model.card === null || model.peek.length > 0) return;
      const focus = focusedControl();
      const owns = focus.control === 'quiz' || focus.control === 'pickUnselected';
      if (!owns && !focus.onChip) event.preventDefault();
    };
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('keyup', onKeyUp);
    };
  }, [model, onClose, closePeekWithFocus]);

  // Scroll and focus after the stack of details changed.
  const peekDepth = model.peek.length;
  const previousDepth = useRef(0);
  useLayoutEffect(() => {
    const before = previousDepth.current;
    previousDepth.current = peekDepth;
    if (before === 0 && peekDepth > 0) return;
    if (before > 0 && peekDepth === 0 && scroller.current) scroller.current.scrollTop = scrollBeforePeek.current;
    const target = focusAfter.current;
    focusAfter.current = null;
    if (target?.chip) {
      const selector = `.kin-chip[data-kin="${CSS.escape(target.chip)}"]`;
      const chip = (peekDepth > 0 ? document.querySelector('.peek') : scroller.current)?.querySelector<HTMLElement>(selector);
      if (chip && chip.offsetParent !== null) {
        chip.focus({ preventScroll: peekDepth === 0 });
        if (peekDepth > 0) chip.scrollIntoView?.({ block: 'nearest' });
        return;
      }
    }
    if ((target?.back || target?.chip) && peekDepth > 0) {
      document.querySelector<HTMLElement>('.peek-back')?.focus({ preventScroll: true });
    } else if (target) {
      blurFocus();
    }
  }, [peekDepth]);

  const openKin = useCallback((wordID: string, byKey: boolean) => {
    if (model.peek.length === 0 && scroller.current) scrollBeforePeek.current = scroller.current.scrollTop;
    const depth = model.peek.length;
    void model.openKin(wordID, byKey).then((opened) => {
      if (!opened) return;
      if (model.peek.length > depth) {
        requestAnimationFrame(() => document.querySelector<HTMLElement>('.peek-back')?.focus({ preventScroll: true }));
      }
    });
  }, [model]);

  // Clicks in the card area, examined before anything inside the card receives them.
  const onCardClick = (event: MouseEvent<HTMLDivElement>) => {
    const stop = () => { event.stopPropagation(); event.preventDefault(); };
    const selection = window.getSelection();
    if (selection && !selection.isCollapsed && selection.toString() !== '') return stop();
    const target = event.target as HTMLElement;
    if (target.closest('[data-own-click], a, input, .speak')) return;
    const at = event.timeStamp;
    if (model.revealed && model.backAt !== null && !backClickReady(at - model.backAt)) return stop();
    if (target.closest('.kin-chip')) return;
    const box = frame.current!.getBoundingClientRect();
    const zone = zoneAt(event.clientX - box.left, event.clientY - box.top, box.width, box.height, {
      revealed: model.revealed, question: model.card !== null, canUndo: model.history.length > 0,
    });
    if (zone === null) {
      if (!model.revealed && model.card === null) {
        stop();
        model.turn(at);
      }
      return;
    }
    stop();
    if (zone.zone === 'next') model.confirmQuiz(undefined, at);
    else if (zone.zone === 'band') model.grade(zone.rating);
    else {
      if (model.history.length > 1) {
        setFlash(true);
        setTimeout(() => setFlash(false), FLASH_MS);
      }
      model.undo();
    }
  };

  const finished = model.finished;
  const queueLength = model.queue.length;
  const card = model.card;
  const announcement = sessionAnnouncement({
    finished, word: view?.word.word ?? null, position: model.index + 1, length: queueLength,
    showsHeadword: card === null || card.form === 'meaning' || card.front.showsHeadword,
    result: model.result && { heading: model.result.outcome.heading, answer: model.result.outcome.answer ?? null },
  });

  return (
    <main className="session full-window" data-route="session">
      <p className="visually-hidden session-announcer" aria-live="polite">
        {announcement.word !== null && <span lang="en">{announcement.word} </span>}{announcement.text}
      </p>
      {banner}
      {peeking && <PeekView model={model} speak={speak} sectionsExpanded={sectionsExpanded} kinFor={kinFor}
        onOpenKin={openKin} onBack={() => closePeekWithFocus(model.closePeek())} />}
      <div className="session-view" hidden={peeking}>
        <div className="progress" aria-hidden="true">
          <div className="progress-fill" style={{ width: `${(Math.min(model.index, queueLength) / Math.max(1, queueLength)) * 100}%` }} />
        </div>
        <div className="session-header">
          <button type="button" className="back quit" onClick={onClose}>← やめる</button>
          <button type="button" className="undo" disabled={model.history.length === 0}
            onClick={(event) => { event.currentTarget.blur(); model.undo(); }}>↩ 1つ戻る</button>
          {!finished && <span className="count muted small figures">{model.index + 1} / {queueLength}</span>}
        </div>
        {model.failure && <FailurePanel failure={model.failure} />}
        <div className="card-frame" ref={frame}>
          <div className={`card-area${!finished && !model.revealed && model.card === null ? ' turnable' : ''}`}
            ref={scroller} onClickCapture={finished ? undefined : onCardClick}>
            <div className="card-content">
              {finished
                ? <Finished model={model} onClose={onClose} />
                : view && (model.revealed
                  ? <Back model={model} view={view} speak={speak} sectionsExpanded={sectionsExpanded} kin={kin}
                    onOpenKin={openKin} viewportHeight={viewportHeight} />
                  : <Front model={model} view={view} speak={speak} />)}
            </div>
          </div>
          {!finished && <EdgeMarks model={model} flash={flash} />}
        </div>
        {!finished && view && <BottomBar model={model} view={view} />}
      </div>
    </main>
  );
}

// A failed engine call, said in the learner's words, with the ways on.
function FailurePanel({ failure }: { failure: SessionFailure }) {
  return (
    <div className="session-failure" role="alert" data-step={failure.step} data-kind={failure.error.kind}>
      <p>{failureText(failure.step, failure.error)}</p>
      <div className="failure-actions">
        <button type="button" className="primary retry" onClick={(event) => { event.currentTarget.blur(); failure.retry(); }}>
          {RETRY_LABEL}
        </button>
        {failure.skip && (
          <button type="button" className="skip" onClick={(event) => { event.currentTarget.blur(); failure.skip?.(); }}>
            {skipLabel(failure.step)}
          </button>
        )}
      </div>
    </div>
  );
}

function EdgeMarks({ model, flash }: { model: SessionModel; flash: boolean }) {
  return (
    <>
      {(model.history.length > 0 || flash) && (
        <div className={`edge edge-left${flash ? ' flash' : ''}`} style={{ width: `${UNDO_CLICK_ZONE * 100}%` }}
          aria-hidden="true"><span className="edge-line" /><span className="edge-mark">‹</span></div>
      )}
      {model.revealed && model.card === null && (
        <div className="edge edge-right bands" style={{ width: `${GRADE_CLICK_ZONE * 100}%` }} aria-hidden="true">
          {EDGE_RATINGS.map((rating) => (
            <div key={rating.value} className="band" style={{ borderRightColor: rating.tint }}>
              <span style={{ color: rating.tint }}>{rating.value}</span>
            </div>
          ))}
        </div>
      )}
      {model.revealed && model.card !== null && model.result && (
        <div className="edge edge-right next-zone" style={{ width: `${GRADE_CLICK_ZONE * 100}%` }} aria-hidden="true">
          <span className="edge-line" /><span className="edge-mark">›</span>
        </div>
      )}
    </>
  );
}

// The front's head: level, headword, IPA and the speak button; also the measurement's.
export function Headword({ word, speak, small }: {
  word: Pick<WordEntry, 'word' | 'level' | 'ipa'>; speak: (text: string) => void; small?: boolean;
}) {
  return (
    <div className="front-head">
      <LevelBadge level={word.level} />
      <h1 className={small ? 'headword question-headword' : 'headword'} lang="en">{word.word}</h1>
      {word.ipa && <div className="ipa" lang="en">[{word.ipa}]</div>}
      <SpeakButton onSpeak={() => speak(word.word)} />
    </div>
  );
}

// Bold where the explanation has "**…**" pairs, paired as everywhere else (an unpaired
// "**" stays as typed and the pairs before it stay bold); nothing else is interpreted.
function Emphasis({ text }: { text: string }) {
  return <>{strongSegments(text).map((segment, i) => (segment.strong
    ? <strong key={i}><MixedText text={segment.text} /></strong> : <MixedText key={i} text={segment.text} />))}</>;
}

function Front({ model, view, speak }: { model: SessionModel; view: ReviewView; speak: (text: string) => void }) {
  const card = model.card;
  if (card === null) {
    return (
      <div className="front self-front">
        <Headword word={view.word} speak={speak} />
        <p className="muted hint">訳語を1つ思い出したら、カードのどこでもクリック</p>
      </div>
    );
  }
  const answer = (index: number, at: number) => model.answer({ kind: 'choice', index }, at);
  const options = card.form === 'meaning' ? card.question.options.map((option) => option.text) : card.question.options;
  const showsHeadword = card.form === 'meaning' || card.front.showsHeadword;
  const PromptHeading = showsHeadword ? 'p' : 'h1';
  return (
    <div className="front question-front" data-form={card.form}
      data-kind={card.form === 'advanced' ? card.question.kind : 'meaning'}>
      {showsHeadword && <Headword word={view.word} speak={speak} small />}
      {card.form === 'meaning'
        ? <p className="muted prompt-heading">意味を選ぶ</p>
        : (
          <>
            {/* Without the headword, the question's heading is the screen's. */}
            <PromptHeading className="muted prompt-heading">{card.front.heading}</PromptHeading>
            <div className={`prompt-box${card.question.kind === 'sense' ? ' sentence' : ''}`}
              lang={card.question.kind === 'sense' ? 'en' : undefined}>
              {card.front.promptHasEmphasis ? <Emphasis text={card.question.prompt} /> : <MixedText text={card.question.prompt} />}
            </div>
          </>
        )}
      <div className="options" role="group">
        {options.map((text, index) => (
          <button key={index} type="button" className="option" data-control="quiz" data-own-click
            onClick={(event) => answer(index, event.timeStamp)}>
            <kbd>{index + 1}</kbd> <MixedText text={text} />
          </button>
        ))}
      </div>
      <button type="button" className="dont-know" data-control="quiz" data-own-click
        onClick={(event) => model.answer({ kind: 'dontKnow' }, event.timeStamp)}><kbd>0</kbd> わからない</button>
    </div>
  );
}

function ResultHead({ model }: { model: SessionModel }) {
  const result = model.result!;
  const { outcome } = result;
  const tint = tintOf(model.card?.form === 'advanced' ? result.picked : outcome.rating);
  return (
    <div className="result-head" style={{ borderLeftColor: tint }}>
      <div className="result-heading ink" style={inkStyle(tint)}>{outcome.heading}</div>
      {outcome.answer && <div className="result-answer"><MixedText text={outcome.answer} /></div>}
      {outcome.note && <div className="muted result-note"><MixedText text={outcome.note} /></div>}
      {outcome.sentence && (
        <div className="result-sentence">
          <div lang="en">{outcome.sentence.english}</div>
          <div className="muted">{outcome.sentence.translation}</div>
        </div>
      )}
    </div>
  );
}

function GradeButtons({ view, onRate, space }: {
  view: ReviewView; onRate: (rating: Rating, at: number) => void; space: boolean;
}) {
  return (
    <div className="grade-buttons" data-own-click>
      {RATINGS.map((rating) => (
        <button key={rating.value} type="button" className="grade" data-control="quiz" data-rating={rating.value}
          style={{ borderColor: rating.tint }} onClick={(event) => { event.currentTarget.blur(); onRate(rating.value, event.timeStamp); }}>
          <span className="grade-label">{rating.emoji} {rating.label}</span>
          <span className="grade-interval figures">{nextDueLabel(view.intervals[rating.value - 1]!)}</span>
          <span className="keys"><kbd>{rating.value}</kbd>{space && rating.value === 3 && <> <kbd>Space</kbd></>}</span>
        </button>
      ))}
    </div>
  );
}

function Back({ model, view, speak, sectionsExpanded, kin, onOpenKin, viewportHeight }: {
  model: SessionModel; view: ReviewView; speak: (text: string) => void; sectionsExpanded: boolean;
  kin: KinTree | null; onOpenKin: (wordID: string, byKey: boolean) => void; viewportHeight: number;
}) {
  const card = model.card;
  const result = model.result;
  let footer: ReactNode = null;
  if (card === null) {
    footer = (
      <div className="grade-block" data-own-click style={{ marginTop: FOOTER_GAP * viewportHeight }}>
        <p className="legend">訳語が…</p>
        <div className="criteria">
          {RATINGS.map((rating) => <span key={rating.value} className="ink" style={inkStyle(rating.tint)}>{rating.criterion}</span>)}
        </div>
        <GradeButtons view={view} onRate={(rating) => model.grade(rating)} space />
        <p className="muted small">右端の3色は上から 1 もう一度・2 むずかしい・3 できた。左端で1つ戻る</p>
      </div>
    );
  } else if (result && result.outcome.choices.length > 0 && result.outcome.change !== 'pick') {
    footer = (
      <div className="grade-block rerate" data-own-click style={{ marginTop: FOOTER_GAP * viewportHeight }}>
        <p className="legend">評価を変える</p>
        <GradeButtons view={view} onRate={(rating, at) => model.confirmQuiz(rating, at)} space={false} />
        <p className="muted small">右端のクリックは「次へ」。左端で1つ戻る</p>
      </div>
    );
  }
  const lead = card?.form === 'advanced' && card.leadSection !== null ? card.leadSection : undefined;
  return (
    <div className="back">
      <div className="back-card" style={{ minHeight: viewportHeight }}>
        <WordCard key={`${model.index}/${model.done}/${view.word.id}`} word={view.word} speak={speak}
          sectionsExpanded={sectionsExpanded} showPassCriterion answerHead={result ? <ResultHead model={model} /> : undefined}
          leadSection={lead} kin={kin} onOpenKin={onOpenKin} />
      </div>
      {footer}
    </div>
  );
}

function BottomBar({ model, view }: { model: SessionModel; view: ReviewView }) {
  if (model.card === null) {
    if (model.revealed) return null;
    return (
      <div className="bottom-bar">
        <button type="button" className="primary turn" onClick={(event) => { event.currentTarget.blur(); model.turn(null); }}>
          めくる <kbd>Space</kbd>
        </button>
      </div>
    );
  }
  const result = model.result;
  if (!result) return null;
  const next = result.picked;
  return (
    <div className="bottom-bar next-bar">
      {model.picks && (
        <>
          <p className="legend" id="pick-legend">{result.outcome.hint}</p>
          <div className="pick-group" role="radiogroup" aria-labelledby="pick-legend">
            {[...result.outcome.choices].sort((a, b) => b - a).map((rating) => {
              const selected = rating === next;
              return (
                <button key={rating} type="button" role="radio" aria-checked={selected}
                  className={`pick${selected ? ' selected' : ''}`} data-control={selected ? 'pickSelected' : 'pickUnselected'}
                  style={{ borderColor: tintOf(rating) }} onClick={(event) => model.pickRating(rating, event.timeStamp)}>
                  {selected ? '● ' : '○ '}{RATINGS[rating - 1]!.label} <kbd>{rating}</kbd>
                  <span className="pick-interval">次は{nextDueLabel(view.intervals[rating - 1]!)}</span>
                </button>
              );
            })}
          </div>
        </>
      )}
      <button type="button" className="primary next" data-control="quiz"
        onClick={(event) => model.confirmQuiz(undefined, event.timeStamp)}>
        次へ <kbd>Space</kbd>
        <span className="next-due">次は{nextDueLabel(view.intervals[next - 1]!)}</span>
      </button>
    </div>
  );
}

function Finished({ model, onClose }: { model: SessionModel; onClose: () => void }) {
  const more = model.more ?? [];
  return (
    <div className="finished">
      <div className="finished-mark" aria-hidden="true">✓</div>
      <h1>今日のセッション完了</h1>
      <p className="muted">{model.done} 語を復習しました</p>
      <button type="button" className="primary close" onClick={onClose}>閉じる</button>
      {more.length > 0 && (
        <>
          <p className="muted small">復習待ちの語がまだあります。続きは次回でもかまいません。</p>
          <button type="button" className="more" onClick={() => model.continueBatch()}>もう少しやる（{more.length} 語）</button>
        </>
      )}
      {model.history.length > 0 && (
        <button type="button" className="redo" onClick={() => model.undo()}>最後の1語をやり直す</button>
      )}
    </div>
  );
}

function PeekView({ model, speak, sectionsExpanded, kinFor, onOpenKin, onBack }: {
  model: SessionModel; speak: (text: string) => void; sectionsExpanded: boolean;
  kinFor: ReviewSessionProps['kinFor']; onOpenKin: (wordID: string, byKey: boolean) => void; onBack: () => void;
}) {
  const top = model.peek.at(-1)!;
  const kin = useKin(kinFor, top.word.id, true, model.peek.length);
  const mark = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => { mark.current?.scrollIntoView?.({ block: 'start' }); }, [top.word.id]);
  return (
    <div className="peek">
      <div ref={mark} aria-hidden="true" />
      <button type="button" className="back peek-back" onClick={onBack}>
        {model.peek.length === 1 ? '← 復習に戻る' : '← 戻る'}
      </button>
      <WordCard key={`${model.peek.length}/${top.word.id}`} word={top.word} speak={speak}
        sectionsExpanded={sectionsExpanded} kin={kin} onOpenKin={onOpenKin} />
    </div>
  );
}
