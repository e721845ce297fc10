// The review session's state machine: the current word and side, grades and their undo
// history, batches, question answers and the stack of word-family details. It holds the
// transient state the screen draws; every grade and every undo goes through the engine,
// which owns the records. Intervals are measured with the monotonic clock it is given.
import { asCommandError, type CommandError } from '../../api/bridge';
import type { QuizAnswer, ReviewCard, ReviewState, ReviewView, WordEntry } from '../../api/commands';
import { advanceKeyOwner, advancedKeyAction, type AdvancedKeyAction, type FocusedControl } from '../../rules/advanced';
import { kinTrailAfterOpen } from '../../rules/kinTrail';
import { peekKeyAction } from '../../rules/peek';
import {
  QUIZ_INPUT_GUARD_MS, isComposingKey, quizInputReady, quizKeyAction, quizPhase, type QuestionOutcome, type Rating,
} from '../../rules/quiz';

export interface SessionEngine {
  view(wordID: string, backSeen: boolean): Promise<ReviewView>;
  // Grades the live record; answers the record as it was before (the undo snapshot).
  grade(wordID: string, rating: Rating): Promise<ReviewState>;
  // Puts a snapshot back; the engine stamps it with the current second.
  restore(state: ReviewState): Promise<unknown>;
  answer(wordID: string, answer: QuizAnswer, seconds: number | null): Promise<QuestionOutcome>;
  // Words still due, none of `served`, at most `limit`; null when no further batch is offered.
  nextBatch: ((served: string[], limit: number) => Promise<string[]>) | null;
  wordOf(wordID: string): Promise<WordEntry | null>;
}

export interface QuestionResult {
  outcome: QuestionOutcome;
  at: number;
  picked: Rating;
}

// A step of the session whose engine call failed.
export type FailedStep = 'view' | 'grade' | 'answer' | 'undo' | 'batch';

// A failed engine call and the ways on: `retry` asks again; `skip` (null when there is no
// such way) goes on without it. Either clears the failure.
export interface SessionFailure {
  step: FailedStep;
  error: CommandError;
  retry: () => void;
  skip: (() => void) | null;
}

export interface PeekEntry {
  word: WordEntry;
  byKey: boolean;
}

interface GradedSnapshot {
  index: number;
  wordID: string;
  before: Promise<ReviewState>;
}

export interface KeyInput {
  key: string;
  // When the key was pressed on the monotonic clock (the event's time stamp), so that the
  // guards measure the gap between presses even when the page was busy in between.
  at?: number;
  repeat: boolean;
  modified: boolean;  // Command, Control or Option/Alt held
  isComposing: boolean;
  keyCode: number;
}

export interface KeyFocus {
  onChip: boolean;  // a family chip has the focus
  control: FocusedControl;  // what kind of control has the focus
}

// What the screen does with the key press besides what the model did.
export interface KeyOutcome {
  preventDefault: boolean;
  // A key the session took as a shortcut: the focused button must not also be pressed.
  shortcut: boolean;
}

// A view fetched ahead is used only this long after it was asked for, so that the previews
// on its buttons are those the grade then gives.
const AHEAD_FRESH_MS = 60_000;

// The next word's view, asked for while the current word shows.
interface AheadView {
  wordID: string;
  backSeen: boolean;
  askedAt: number;
  request: Promise<ReviewView>;
  view: ReviewView | null;  // once it has arrived
}

// A key pressed while the next word's view was on its way; it acts once the word shows.
interface HeldKey {
  event: KeyInput;
  focus: KeyFocus;
  onClose: () => void;
}

// Keys that act on a card once one is shown.
const CARD_KEYS = new Set([' ', 'Enter', '0', '1', '2', '3', '4']);

const PASS: KeyOutcome = { preventDefault: false, shortcut: false };
const TAKEN: KeyOutcome = { preventDefault: true, shortcut: true };
const SUPPRESSED: KeyOutcome = { preventDefault: true, shortcut: false };

// What closing details did, for the screen to place the focus.
export interface PeekClosed {
  removed: PeekEntry;
  stillPeeking: boolean;
}

export class SessionModel {
  queue: string[];
  servedBefore: string[] = [];
  index = 0;
  revealed = false;
  done = 0;
  history: GradedSnapshot[] = [];
  readonly backSeen = new Set<string>();
  // The current word as the engine showed it; null while it is being fetched.
  view: ReviewView | null = null;
  // The current word's question form; null for self-grading.
  card: ReviewCard | null = null;
  result: QuestionResult | null = null;
  backAt: number | null = null;
  shownAt = 0;
  peek: PeekEntry[] = [];
  peekClosedAt: number | null = null;
  // Further batch once the current one is finished: null while unknown.
  more: string[] | null = null;
  // The latest engine call that failed, until the learner retries or goes on.
  failure: SessionFailure | null = null;

  private answering = false;
  private ahead: AheadView | null = null;
  private held: HeldKey[] = [];
  private showing = 0;  // stamp of the latest request for the current word's view
  private listeners = new Set<() => void>();
  private version = 0;

  constructor(
    private readonly engine: SessionEngine,
    queue: string[],
    private readonly limit: number,
    private readonly now: () => number,
    private readonly speak: (text: string) => void,
  ) {
    this.queue = queue;
  }

  // --- observing -------------------------------------------------------------------

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => { this.listeners.delete(listener); };
  };

  getVersion = () => this.version;

  private changed() {
    this.version += 1;
    for (const listener of this.listeners) listener();
  }

  get finished(): boolean { return this.index >= this.queue.length; }

  get currentID(): string | null { return this.queue[this.index] ?? null; }

  // The ratings a question's back lets the learner commit or pick; none before the answer.
  get choices(): Rating[] { return this.result ? this.result.outcome.choices : []; }

  get picks(): boolean { return this.result?.outcome.change === 'pick'; }

  get nextRating(): Rating | null { return this.result ? this.result.picked : null; }

  // --- showing words ---------------------------------------------------------------

  start() { this.showCurrent(false); }

  // Shows the current word: its form is decided by the engine when its view is fetched,
  // once. `selfGraded` forces self-grading (a word brought back by undo, whose answer has
  // been seen). A view fetched ahead shows at once, without a round trip to the engine.
  private showCurrent(selfGraded: boolean, after: Promise<unknown> = Promise.resolve(),
    afterFailed: (error: unknown) => void = () => {}) {
    // A failed grade stays shown: it concerns a word already left behind.
    if (this.failure?.step !== 'grade') this.failure = null;
    this.view = null;
    this.card = null;
    this.result = null;
    this.answering = false;
    this.more = null;
    this.held = [];
    const stamp = ++this.showing;
    const id = this.currentID;
    if (id === null) {
      this.ahead = null;
      this.changed();
      this.refreshMore();
      return;
    }
    const seen = selfGraded || this.backSeen.has(id);
    const ahead = selfGraded ? null : this.takeAhead(id, seen);
    if (ahead?.view) {
      this.present(id, ahead.view, selfGraded);
      return;
    }
    this.changed();
    void after.then(() => (ahead?.request ?? this.engine.view(id, seen)).then((view) => {
      if (stamp !== this.showing) return;
      this.present(id, view, selfGraded);
    }, (error: unknown) => {
      if (stamp !== this.showing) return;
      this.held = [];
      this.fail('view', error, () => this.showCurrent(selfGraded), () => this.skipWord());
    }), (error: unknown) => {
      if (stamp === this.showing) afterFailed(error);
    });
  }

  private fail(step: FailedStep, error: unknown, retry: () => void, skip: (() => void) | null) {
    const failure: SessionFailure = {
      step,
      error: asCommandError(error),
      retry: () => { if (this.failure === failure) this.failure = null; retry(); this.changed(); },
      skip: skip && (() => { if (this.failure === failure) this.failure = null; skip(); this.changed(); }),
    };
    this.failure = failure;
    this.changed();
  }

  // Leaves the current word ungraded and shows the next.
  private skipWord() {
    this.index += 1;
    this.revealed = false;
    this.backAt = null;
    this.showCurrent(false);
  }

  private present(id: string, view: ReviewView, selfGraded: boolean) {
    this.view = view;
    this.card = selfGraded ? null : view.card;
    if (this.revealed) {
      this.backSeen.add(id);
    } else {
      this.shownAt = this.now();
      if (this.card === null || this.card.speaksOnFront) this.speak(view.word.word);
    }
    this.changed();
    this.replayHeld();
  }

  // Asks for the next word's view while this one's front shows, so that a grade shows it at
  // once. The screen calls it once the front is painted: the engine's work must not delay
  // that paint.
  fetchAhead() {
    const id = this.queue[this.index + 1];
    if (!this.view || this.revealed || id === undefined) return;
    const backSeen = this.backSeen.has(id);
    const ahead: AheadView = { wordID: id, backSeen, askedAt: this.now(), request: this.engine.view(id, backSeen), view: null };
    // A failed fetch ahead is asked again when the word is due to show.
    ahead.request.then((view) => { ahead.view = view; }, () => { if (this.ahead === ahead) this.ahead = null; });
    this.ahead = ahead;
  }

  private takeAhead(id: string, backSeen: boolean): AheadView | null {
    const ahead = this.ahead;
    this.ahead = null;
    if (!ahead || ahead.wordID !== id || ahead.backSeen !== backSeen) return null;
    return this.now() - ahead.askedAt <= AHEAD_FRESH_MS ? ahead : null;
  }

  private replayHeld() {
    const held = this.held;
    this.held = [];
    for (const { event, focus, onClose } of held) this.onKey(event, focus, onClose);
  }

  // The further batch, worked out again whenever the finished view is shown.
  private refreshMore() {
    const nextBatch = this.engine.nextBatch;
    if (!nextBatch || !this.finished) return;
    const stamp = this.showing;
    void nextBatch([...this.servedBefore, ...this.queue], this.limit).then((more) => {
      if (stamp !== this.showing) return;
      this.more = more;
      this.changed();
    }, (error: unknown) => {
      if (stamp === this.showing) this.fail('batch', error, () => this.refreshMore(), null);
    });
  }

  // --- self-grading ----------------------------------------------------------------

  // Turns a self-grading front; a click records when, so that its second click is swallowed.
  // `clickAt` is the click's time; a key or the button leave no time.
  turn(clickAt: number | null): boolean {
    if (!this.view || this.card !== null || this.revealed) return false;
    this.revealed = true;
    this.backAt = clickAt;
    this.backSeen.add(this.view.word.id);
    this.changed();
    return true;
  }

  // The one path by which a grade is applied, for every form.
  grade(rating: Rating): boolean {
    const view = this.view;
    if (!view || this.finished) return false;
    if (this.card === null && !this.revealed) return false;
    // The engine copies the record before it changes it; the copy comes back for undo.
    const snapshot: GradedSnapshot = { index: this.index, wordID: view.word.id, before: this.engine.grade(view.word.id, rating) };
    this.history.push(snapshot);
    this.watchGrade(snapshot, rating);
    this.done += 1;
    this.backAt = null;
    this.revealed = false;
    this.index += 1;
    this.showCurrent(false);
    return true;
  }

  // A grade the engine did not take is shown as failed until it is sent again or let go;
  // the session has moved on meanwhile.
  private watchGrade(snapshot: GradedSnapshot, rating: Rating) {
    snapshot.before.catch((error: unknown) => {
      if (!this.history.includes(snapshot)) return;  // undone meanwhile
      this.fail('grade', error, () => {
        snapshot.before = this.engine.grade(snapshot.wordID, rating);
        this.watchGrade(snapshot, rating);
      }, () => {
        this.history = this.history.filter((entry) => entry !== snapshot);
        this.done = Math.max(0, this.done - 1);
      });
    });
  }

  undo(): boolean {
    const snapshot = this.history.pop();
    if (!snapshot) return false;
    if (this.failure?.step === 'grade') this.failure = null;
    this.done = Math.max(0, this.done - 1);
    this.index = snapshot.index;
    this.backAt = null;
    this.revealed = true;
    this.backSeen.add(snapshot.wordID);
    this.restoreAndShow(snapshot);
    return true;
  }

  // Puts the record before the grade back, then shows the word self-graded: the back's
  // previews must be those of the restored record. A grade the engine never took leaves
  // nothing to put back. When the restore fails, the learner may try it again or go on
  // with the record the engine holds (the word's next grade replaces it).
  private restoreAndShow(snapshot: GradedSnapshot) {
    const restored = snapshot.before.then((state) => this.engine.restore(state), () => undefined);
    this.showCurrent(true, restored, (error) => {
      this.fail('undo', error, () => this.restoreAndShow(snapshot), () => this.showCurrent(true));
    });
  }

  continueBatch(): boolean {
    if (!this.finished || !this.more || this.more.length === 0) return false;
    this.servedBefore = [...this.servedBefore, ...this.queue];
    this.queue = this.more;
    this.history = [];
    this.index = 0;
    this.revealed = false;
    this.backAt = null;
    this.showCurrent(false);
    return true;
  }

  // --- questions -------------------------------------------------------------------

  answer(answer: QuizAnswer, at = this.now()): boolean {
    const view = this.view;
    if (!view || this.card === null || this.result !== null || this.answering) return false;
    if (!quizInputReady(at - this.shownAt)) return false;
    this.answering = true;  // only the first answer counts, even before a redraw
    const stamp = this.showing;
    const card = this.card;
    const seconds = (at - this.shownAt) / 1000;
    void this.engine.answer(view.word.id, answer, Number.isFinite(seconds) ? seconds : null).then((outcome) => {
      if (stamp !== this.showing || this.result !== null) return;
      this.result = { outcome, at, picked: outcome.rating };
      this.backAt = at;
      this.revealed = true;
      this.backSeen.add(view.word.id);
      if (card.speaksOnAnswer) this.speak(view.word.word);
      this.changed();
    }, (error: unknown) => {
      if (stamp !== this.showing) return;
      this.answering = false;
      this.fail('answer', error, () => this.answer(answer, at), () => this.skipWord());
    });
    return true;
  }

  confirmQuiz(rating?: Rating, at = this.now()): boolean {
    const result = this.result;
    if (!result || !quizInputReady(at - result.at)) return false;
    if (rating !== undefined && !result.outcome.choices.includes(rating)) return false;
    return this.grade(rating ?? result.picked);
  }

  pickRating(rating: Rating, at = this.now()): boolean {
    const result = this.result;
    if (!result || result.outcome.change !== 'pick' || !result.outcome.choices.includes(rating)) return false;
    if (!quizInputReady(at - result.at)) return false;
    this.result = { ...result, picked: rating };
    this.changed();
    return true;
  }

  // --- family details --------------------------------------------------------------

  async openKin(wordID: string, byKey: boolean): Promise<boolean> {
    const current = this.currentID;
    if (current === null) return false;
    const trail = kinTrailAfterOpen([current, ...this.peek.map((entry) => entry.word.id)], wordID);
    const known = new Map(this.peek.map((entry) => [entry.word.id, entry]));
    let opened: PeekEntry | null = null;
    if (trail.length > 1 && !known.has(wordID)) {
      const word = await this.engine.wordOf(wordID);
      if (!word || this.currentID !== current) return false;
      opened = { word, byKey };
    }
    this.backSeen.add(wordID);
    const stack = trail.slice(1).map((id) => known.get(id) ?? opened!);
    this.setPeek(stack);
    return true;
  }

  closePeek(): PeekClosed | null {
    const removed = this.peek.at(-1);
    if (!removed) return null;
    this.setPeek(this.peek.slice(0, -1));
    return { removed, stillPeeking: this.peek.length > 0 };
  }

  private setPeek(stack: PeekEntry[]) {
    if (stack.length === 0 && this.peek.length > 0) this.peekClosedAt = this.now();
    this.peek = stack;
    this.changed();
  }

  // --- keys ------------------------------------------------------------------------

  // Every key press of the window while the session is open, in the order the rules give.
  onKey(event: KeyInput, focus: KeyFocus, onClose: () => void): KeyOutcome {
    if (event.modified) return PASS;
    if (isComposingKey(event)) return PASS;
    const at = event.at ?? this.now();
    const peeking = this.peek.length > 0;
    const sinceClosed = this.peekClosedAt === null ? null : at - this.peekClosedAt;
    const filter = peekKeyAction(peeking, event.key, event.repeat, sinceClosed, QUIZ_INPUT_GUARD_MS);
    const closing = event.key === 'Escape' || event.key === 'Backspace';
    const confirming = event.key === ' ' || event.key === 'Enter';
    if (filter === 'closePeek') {
      this.closePeek();
      return SUPPRESSED;
    }
    if (filter === 'ignore') return closing || (!peeking && confirming) ? SUPPRESSED : PASS;
    if (event.key === 'Escape') {
      onClose();
      return TAKEN;
    }
    if (event.key === 'Backspace') {
      this.undo();
      return TAKEN;
    }
    // A failure waits for the learner: Space or Enter tries again.
    if (this.failure && this.failure.step !== 'grade') {
      if (confirming && !event.repeat) this.failure.retry();
      return confirming ? TAKEN : PASS;
    }
    if (this.finished) return PASS;
    if (!this.view) {
      if (!CARD_KEYS.has(event.key)) return PASS;
      this.held.push({ event: { ...event, at }, focus, onClose });
      return TAKEN;
    }
    if (confirming && focus.onChip) return PASS;
    if (this.card !== null) return this.onQuizKey(event, focus, at);
    if (event.repeat) return confirming ? SUPPRESSED : PASS;
    if (!this.revealed) {
      if (!confirming) return PASS;
      this.turn(null);
      return TAKEN;
    }
    if (confirming) {
      this.grade(3);
      return TAKEN;
    }
    const digit = ['1', '2', '3', '4'].indexOf(event.key);
    if (digit < 0) return PASS;
    this.grade((digit + 1) as Rating);
    return TAKEN;
  }

  private onQuizKey(event: KeyInput, focus: KeyFocus, at: number): KeyOutcome {
    const card = this.card!;
    const confirming = event.key === ' ' || event.key === 'Enter';
    if (confirming && advanceKeyOwner(focus.control) === 'button') {
      return event.repeat ? SUPPRESSED : PASS;
    }
    const result = this.result;
    const msInScene = at - (result ? result.at : this.shownAt);
    const action: AdvancedKeyAction = card.form === 'advanced'
      ? advancedKeyAction(card.question.options.length, result ? result.outcome.choices : null,
        result ? result.outcome.change : 'confirm', event.key, event.repeat, msInScene)
      : quizKeyAction(quizPhase(result ? { canChangeRating: result.outcome.choices.length > 0 } : null),
        event.key, event.repeat, msInScene);
    switch (action.action) {
      case 'none': return confirming ? SUPPRESSED : PASS;
      case 'choose': this.answer({ kind: 'choice', index: action.index }, at); break;
      case 'dontKnow': this.answer({ kind: 'dontKnow' }, at); break;
      case 'next': this.confirmQuiz(undefined, at); break;
      case 'rate': this.confirmQuiz(action.rating, at); break;
      case 'pick': this.pickRating(action.rating, at); break;
    }
    return TAKEN;
  }
}
