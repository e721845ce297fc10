// Every command the engine answers on the bridge, with its arguments and its result.
// The list below must name exactly the commands the host registers; a C++ test
// (tests/host/command_list_test.cpp) reads it and compares.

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

export interface AppStatus {
  state: 'loading' | 'ready' | 'failed';
  words?: number;
  states?: number;
  error?: string;
}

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
  settings_set: { args: SilentSetting; result: null };
  quiz_enabled_set: { args: { enabled: boolean }; result: null };
  quiz_intro_mark_shown: { args: NoArgs; result: null };
  review_state_for: { args: { wordID: string }; result: ReviewState };
  review_has_studied: { args: { wordID: string }; result: boolean };
  review_graded: { args: { state: ReviewState }; result: null };
  review_next_batch: { args: { served: string[]; limit: number }; result: string[] };
  progress_reset: { args: NoArgs; result: null };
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
  'settings_set',
  'quiz_enabled_set',
  'quiz_intro_mark_shown',
  'review_state_for',
  'review_has_studied',
  'review_graded',
  'review_next_batch',
  'progress_reset',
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
