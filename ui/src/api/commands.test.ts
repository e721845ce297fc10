import { describe, expect, test } from 'vitest';
import { COMMAND_NAMES, type CommandName } from './commands';

describe('the command list', () => {
  test('names each command once', () => {
    expect(new Set(COMMAND_NAMES).size).toBe(COMMAND_NAMES.length);
  });

  test('names every command of the typed map', () => {
    // Every key of Commands must appear in COMMAND_NAMES: the record below does not
    // compile when one is missing from it, and the list is checked against the record.
    const everyName: Record<CommandName, true> = {
      app_version: true, app_status: true, sync_key_get: true, sync_key_set: true, sync_key_delete: true,
      account_token_get: true, account_token_set: true, account_token_delete: true, shell_states: true,
      settings_load: true, settings_current: true, settings_set: true, quiz_enabled_set: true, quiz_intro_mark_shown: true,
      review_state_for: true, review_has_studied: true, review_graded: true, review_next_batch: true,
      progress_reset: true, today_overview: true, word_get: true, levels_list: true, level_words: true, stats_overview: true, word_kin: true, quiz_index_prepare: true,
      relations_prepare: true, review_view: true, review_answer: true, review_grade: true, review_restore: true,
      sync_status: true, sync_now: true, sync_create_key: true, sync_enter_key: true,
      sync_switch_off: true, sync_delete_server_data: true, account_request_code: true, account_sign_in: true,
      account_confirm_merge: true, account_cancel_merge: true, account_sign_out: true, account_delete: true,
    };
    expect([...COMMAND_NAMES].sort()).toEqual(Object.keys(everyName).sort());
  });
});
