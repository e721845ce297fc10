// The measurement: an introduction, up to 36 four-choice questions with no feedback, then
// the result. It takes the whole window like a review session and shares its input
// guards: the state inputs read is always the latest (a ref), and every guard counts
// from the event's own time stamp. The engine keeps the plan and the progress snapshot;
// nothing here can reach a review state.
import { useEffect, useReducer, useRef, useState } from 'react';
import { afterPaint } from '../../afterPaint';
import type { Bridge } from '../../api/bridge';
import type { VocabFinished, VocabPlan } from '../../api/commands';
import { isComposingKey, quizInputReady } from '../../rules/quiz';
import { vocabKeyAction } from '../../rules/vocab';
import { MixedText } from '../../components/Markdown';
import { Headword } from '../session/ReviewSession';
import { VocabBreakdown, VocabHeadline, VocabLevelBars, VocabNotes } from './VocabPieces';
import '../session/session.css';
import './vocab.css';

export const SAVE_FAILED_LINE = '測定の記録を保存できませんでした。';
export const NO_OUTCOME_LINE = '測定できませんでした。';

type Run =
  | { phase: 'intro'; at: number }
  | { phase: 'question'; at: number; answers: Array<number | null> }
  // `finished` is null while the engine estimates and saves.
  | { phase: 'result'; at: number; finished: VocabFinished | null };

export interface VocabMeasureProps {
  bridge: Bridge;
  speak: (text: string) => void;
  onClose: () => void;
}

// Whether the focus is on one of this screen's own buttons (they take Space and Enter).
function focusOnOwnButton(): boolean {
  return document.activeElement instanceof HTMLElement && document.activeElement.closest('[data-vocab-own]') !== null;
}

export function VocabMeasure({ bridge, speak, onClose }: VocabMeasureProps) {
  const [plan, setPlan] = useState<VocabPlan | null>(null);
  const planRef = useRef<VocabPlan | null>(null);
  const run = useRef<Run>({ phase: 'intro', at: performance.now() });
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const open = useRef(true);
  const startButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    open.current = true;
    void bridge.invoke('vocab_measure_plan').then((made) => {
      if (!open.current) return;
      planRef.current = made;
      setPlan(made);
    }, () => {});
    return () => { open.current = false; };
  }, [bridge]);

  // The start button takes the focus once it can be pressed, so that Enter starts.
  useEffect(() => {
    if (plan && run.current.phase === 'intro') startButton.current?.focus();
  }, [plan]);

  const show = (next: Run) => {
    run.current = next;
    redraw();
  };

  const start = (at: number) => {
    const now = run.current;
    const made = planRef.current;
    if (now.phase !== 'intro' || !made || !quizInputReady(at - now.at)) return;
    if (made.questions.length === 0) return onClose();
    show({ phase: 'question', at, answers: [] });
  };

  const answer = (choice: number | null, at: number) => {
    const now = run.current;
    const made = planRef.current;
    if (now.phase !== 'question' || !made || !quizInputReady(at - now.at)) return;
    const answers = [...now.answers, choice];
    if (answers.length < made.questions.length) {
      show({ phase: 'question', at, answers });
      return;
    }
    show({ phase: 'result', at, finished: null });
    const settle = (finished: VocabFinished) => {
      if (open.current && run.current.phase === 'result') show({ ...run.current, finished });
    };
    // A failed call counts as a failed save.
    void bridge.invoke('vocab_measure_finish', { seed: made.seed, answers }).then(settle,
      () => settle({ outcome: null, saved: false }));
  };

  const close = (at: number) => {
    const now = run.current;
    if (now.phase === 'result' && quizInputReady(at - now.at)) onClose();
  };

  // Keys: one handler for the whole window while the screen is open.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.metaKey || event.ctrlKey || event.altKey || isComposingKey(event)) return;
      if (event.key === ' ' || event.key === 'Enter') {
        if (!focusOnOwnButton() || event.repeat) event.preventDefault();
        return;
      }
      const now = run.current;
      const action = vocabKeyAction(now.phase, event.key, event.repeat, event.timeStamp - now.at);
      switch (action.action) {
        case 'choose':
          event.preventDefault();
          return answer(action.index, event.timeStamp);
        case 'dontKnow':
          event.preventDefault();
          return answer(null, event.timeStamp);
        case 'quit':
        case 'close':
          return onClose();
        case 'none':
          return;
      }
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.key === ' ' && !focusOnOwnButton()) event.preventDefault();
    };
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('keyup', onKeyUp);
    };
  });

  const now = run.current;
  const total = plan?.questions.length ?? 0;
  // Each question's headword is spoken once, after the question has been painted.
  const speakRef = useRef(speak);
  speakRef.current = speak;
  const spoken = now.phase === 'question' ? plan?.questions[now.answers.length]?.word : undefined;
  const questionNumber = now.phase === 'question' ? now.answers.length : -1;
  useEffect(() => {
    if (spoken === undefined) return;
    return afterPaint(() => speakRef.current(spoken));
  }, [spoken, questionNumber]);
  const answered = now.phase === 'question' ? now.answers.length : now.phase === 'result' ? total : 0;

  if (now.phase === 'result') {
    const finished = now.finished;
    const outcome = finished?.outcome;
    return (
      <main className="full-window vocab-measure-screen" data-route="vocabMeasure" data-phase="result"
        data-saved={finished === null ? 'saving' : finished.saved ? 'saved' : 'failed'}>
        <div className="screen vocab-result">
          <h1 className="screen-title">測定の結果</h1>
          {finished !== null && !finished.saved && outcome && <p className="error-line" role="alert">{SAVE_FAILED_LINE}</p>}
          {finished !== null && !outcome && <p>{NO_OUTCOME_LINE}</p>}
          {outcome && (
            <>
              <div className="vocab-card">
                <VocabHeadline headline={outcome.headline} />
                <VocabBreakdown breakdown={outcome.breakdown} />
              </div>
              <h2 className="section-title">レベルごとの結果</h2>
              <VocabLevelBars tallies={outcome.tallies} />
              <VocabNotes dictSize={outcome.dictSize} />
            </>
          )}
          <button type="button" className="primary wide" data-vocab-own
            onClick={(event) => close(event.timeStamp)}>閉じる</button>
        </div>
      </main>
    );
  }

  const question = now.phase === 'question' ? plan?.questions[now.answers.length] : undefined;
  return (
    <main className="session full-window vocab-measure-screen" data-route="vocabMeasure" data-phase={now.phase}>
      <div className="progress" aria-hidden="true">
        <div className="progress-fill" style={{ width: `${(answered / Math.max(1, total)) * 100}%` }} />
      </div>
      <div className="session-header">
        <button type="button" className="back" data-vocab-own onClick={onClose}>← やめる</button>
        {question && <span className="count small muted figures">{answered + 1} / {total}</span>}
      </div>
      <div className="card-frame">
        <div className="card-area">
          <div className="card-content">
            {now.phase === 'intro' ? (
              <div className="vocab-intro">
                <h1>語彙サイズを測る</h1>
                <p className="vocab-plan-line">
                  {plan ? `まだ学んでいない語から、やさしい順に${total}問出します（約${plan.minutes}分）。` : '\u00a0'}
                </p>
                <p>知らない語は、あてずっぽうで選ばずに「わからない」を選んでください。そのほうが正確に測れます。</p>
                <p>答えは学習の記録に入りません。途中でやめると記録されません。</p>
                <button ref={startButton} type="button" className="primary wide" data-vocab-own disabled={!plan || total === 0}
                  onClick={(event) => start(event.timeStamp)}>始める</button>
              </div>
            ) : question && (
              <div key={answered} className="front question-front" data-form="meaning" data-word={question.wordID}>
                <Headword word={question} speak={speak} small />
                <p className="muted prompt-heading">意味を選ぶ</p>
                <div className="options" role="group" aria-label="意味を選ぶ">
                  {question.options.map((text, index) => (
                    <button key={index} type="button" className="option" data-vocab-own
                      onClick={(event) => answer(index, event.timeStamp)}>
                      <kbd>{index + 1}</kbd> <MixedText text={text} />
                    </button>
                  ))}
                </div>
                <button type="button" className="dont-know" data-vocab-own
                  onClick={(event) => answer(null, event.timeStamp)}><kbd>0</kbd> わからない</button>
              </div>
            )}
          </div>
        </div>
      </div>
    </main>
  );
}
