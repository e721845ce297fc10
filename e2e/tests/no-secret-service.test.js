// Run by the harness on a session bus where no Secret Service can start: every credential
// command must fail as a storage failure; a get must never pass for "no entry" (null).
import { describe } from 'node:test';
import assert from 'node:assert/strict';
import { invoke, withReadyApp } from '../lib/app.js';

describe('without a Secret Service', () => {
  const check = withReadyApp();

  check('every credential command fails as a storage failure', async (driver) => {
    for (const [command, args] of [
      ['sync_key_get', {}], ['sync_key_set', { key: 'K' }], ['sync_key_delete', {}],
      ['account_token_get', {}], ['account_token_set', { token: 'T' }], ['account_token_delete', {}],
    ]) {
      const reply = await invoke(driver, command, args);
      assert.equal(reply.ok, false, `${command} answered ${JSON.stringify(reply.value)}`);
      assert.equal(reply.error.kind, 'storage');
      assert.match(reply.error.message, /credential store/);
    }
  });
});
