// Every command the engine answers on the bridge, with its arguments and its result.
// The list below must name exactly the commands the host registers; a C++ test
// (tests/host/command_list_test.cpp) reads it and compares.
import type { QuestionOutcome, Rating } from '../rules/quiz';

export type { QuestionOutcome, Rating };

export interface ReviewState {
  wordID: string;
  stability: number;
  difficulty: number;
  ease: number;
  interval: number;
  reps: number;
  lapses: number;
  lastReview: string | null;
  nextReview: string;
  recent: number[];
  updatedAt: number;
}

export type ToeicModeName = 'off' | 'core' | 'corePlus';

export interface ShellSettings {
  speechRate: number;
  selectedLevel: number;
  sectionsExpandedByDefault: boolean;
  toeicMode: ToeicModeName;
  quizEnabled: boolean;
  quizIntroShown: boolean;
}

export type SilentSetting =
  | { key: 'speechRate'; value: number }
  | { key: 'selectedLevel'; value: number }
  | { key: 'toeicMode'; value: ToeicModeName }
  | { key: 'sectionsExpandedByDefault'; value: boolean };

export interface WordSection {
  h: string;
  body: string;
}

// One dictionary entry, as the word card shows it.
export interface WordEntry {
  id: string;
  word: string;
  level: number;
  ipa: string;
  kana: string;
  gloss: string;
  sections: WordSection[];
  example: string;
  toeic: { band: string; sense: string | null } | null;
}

// What a row of a word list shows.
export interface WordSummary {
  id: string;
  word: string;
  level: number;
  gloss: string;
}

export type KinStageName = 'unseen' | 'learning' | 'retained';

export interface KinChip {
  id: string;
  label: string;
  stage: KinStageName;
  mark: string;
  spoken: string;
}

// A word's family section: the summary line and one chip per member.
export interface KinTree {
  summary: string;
  chips: KinChip[];
}

export interface TodayOverview {
  queue: string[];
  queueMinutes: number;
  dueCount: number;
  shortQueue: string[];
  shortMinutes: number;
  studied: number;
  total: number;
  levels: number[];
  hasToeicTags: boolean;
  toeicCandidates: number;
  weak: WordSummary[];
  showsQuizIntro: boolean;
}

export interface AppStatus {
  state: 'loading' | 'ready' | 'failed';
  words?: number;
  states?: number;
  error?: string;
}

export interface MeaningQuestion {
  options: { id: string; text: string }[];
  correctIndex: number;
}

export interface AdvancedQuestion {
  kind: 'nuance' | 'sense';
  prompt: string;
  options: string[];
  correctIndex: number;
  translation: string | null;
}

interface CardSpeech { speaksOnFront: boolean; speaksOnAnswer: boolean }

// The form a review shows a word in; null is self-grading.
export type ReviewCard =
  | ({ form: 'meaning'; question: MeaningQuestion } & CardSpeech)
  | ({ form: 'advanced'; question: AdvancedQuestion; leadSection: number | null;
    front: { heading: string; showsHeadword: boolean; promptHasEmphasis: boolean } } & CardSpeech);

export interface ReviewView {
  word: WordEntry;
  intervals: [number, number, number, number];
  card: ReviewCard | null;
}

export type QuizAnswer = { kind: 'choice'; index: number } | { kind: 'dontKnow' };

// What the sync screen and the account section show; pushed as `sync_status` on every change.
export interface SyncStatus {
  configured: boolean;
  enabled: boolean;
  key: string | null;
  phaseText: string;
  syncing: boolean;
  lastSyncedAt: number | null;
  signedIn: boolean;
  mergePending: boolean;
}

export interface SyncOutcome {
  phase: 'idle' | 'syncing' | 'failed';
  message: string;
  received: number;
  sent: number;
  dropped: number;
}

// A level of the dictionary: its entries and how many of them have a review state.
export interface LevelProgress {
  level: number;
  entries: number;
  studied: number;
}

// A row of a level's word list; the gloss is the dictionary's rich text.
export interface LevelWordRow {
  id: string;
  word: string;
  gloss: string;
  studied: boolean;
}

export interface DayCount {
  date: string;
  count: number;
}

// The study record: 30 days of activity up to today, 30 days of forecast from today.
export interface StatsOverview {
  studied: number;
  streak: number;
  waiting: number;
  activity: DayCount[];
  forecast: DayCount[];
  levels: LevelProgress[];
}

type NoArgs = Record<string, never>;

export interface Commands {
  app_version: { args: NoArgs; result: string };
  app_status: { args: NoArgs; result: AppStatus };
  sync_key_get: { args: NoArgs; result: string | null };
  sync_key_set: { args: { key: string }; result: null };
  sync_key_delete: { args: NoArgs; result: null };
  account_token_get: { args: NoArgs; result: string | null };
  account_token_set: { args: { token: string }; result: null };
  account_token_delete: { args: NoArgs; result: null };
  shell_states: { args: NoArgs; result: ReviewState[] };
  settings_load: { args: NoArgs; result: ShellSettings };
  settings_current: { args: NoArgs; result: ShellSettings };
  settings_set: { args: SilentSetting; result: null };
  quiz_enabled_set: { args: { enabled: boolean }; result: null };
  quiz_intro_mark_shown: { args: NoArgs; result: null };
  review_state_for: { args: { wordID: string }; result: ReviewState };
  review_has_studied: { args: { wordID: string }; result: boolean };
  review_graded: { args: { state: ReviewState }; result: null };
  review_next_batch: { args: { served: string[]; limit: number }; result: string[] };
  progress_reset: { args: NoArgs; result: null };
  today_overview: { args: NoArgs; result: TodayOverview };
  word_get: { args: { wordID: string }; result: WordEntry };
  levels_list: { args: NoArgs; result: LevelProgress[] };
  level_words: { args: { level: number }; result: LevelWordRow[] };
  stats_overview: { args: NoArgs; result: StatsOverview };
  word_kin: { args: { wordID: string }; result: KinTree | null };
  relations_prepare: { args: NoArgs; result: null };
  quiz_index_prepare: { args: NoArgs; result: null };
  review_view: { args: { wordID: string; backSeen: boolean }; result: ReviewView };
  review_answer: { args: { wordID: string; answer: QuizAnswer; seconds: number | null }; result: QuestionOutcome };
  review_grade: { args: { wordID: string; rating: Rating }; result: ReviewState };
  review_restore: { args: { state: ReviewState }; result: null };
  sync_status: { args: NoArgs; result: SyncStatus };
  sync_now: { args: NoArgs; result: SyncOutcome };
  sync_create_key: { args: NoArgs; result: string };
  sync_enter_key: { args: { key: string }; result: boolean };
  sync_switch_off: { args: NoArgs; result: null };
  sync_delete_server_data: { args: NoArgs; result: boolean };
  account_request_code: { args: { email: string }; result: string };
  account_sign_in: { args: { challenge: string; code: string }; result: 'done' | 'merge' };
  account_confirm_merge: { args: NoArgs; result: boolean };
  account_cancel_merge: { args: NoArgs; result: null };
  account_sign_out: { args: NoArgs; result: null };
  account_delete: { args: { scope: 'all' | 'account' }; result: null };
}

export type CommandName = keyof Commands;

export const COMMAND_NAMES = [
  'app_version',
  'app_status',
  'sync_key_get',
  'sync_key_set',
  'sync_key_delete',
  'account_token_get',
  'account_token_set',
  'account_token_delete',
  'shell_states',
  'settings_load',
  'settings_current',
  'settings_set',
  'quiz_enabled_set',
  'quiz_intro_mark_shown',
  'review_state_for',
  'review_has_studied',
  'review_graded',
  'review_next_batch',
  'progress_reset',
  'today_overview',
  'word_get',
  'levels_list',
  'level_words',
  'stats_overview',
  'word_kin',
  'relations_prepare',
  'quiz_index_prepare',
  'review_view',
  'review_answer',
  'review_grade',
  'review_restore',
  'sync_status',
  'sync_now',
  'sync_create_key',
  'sync_enter_key',
  'sync_switch_off',
  'sync_delete_server_data',
  'account_request_code',
  'account_sign_in',
  'account_confirm_merge',
  'account_cancel_merge',
  'account_sign_out',
  'account_delete',
] as const satisfies readonly CommandName[];

// Events the engine pushes to the page.
export interface Events {
  ready: AppStatus;
  load_failed: AppStatus;
  save_error: { message: string };
  sync_status: SyncStatus;
}
