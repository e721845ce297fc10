// The credential commands over the bridge, against the unlocked gnome-keyring the harness
// started for this session.
import { describe } from 'node:test';
import assert from 'node:assert/strict';
import { invoke, withReadyApp } from '../lib/app.js';

describe('the bridge and the credential commands', () => {
  const check = withReadyApp();
  const ok = async (driver, command, args = {}) => {
    const reply = await invoke(driver, command, args);
    assert.equal(reply.ok, true, `${command} failed: ${JSON.stringify(reply.error)}`);
    return reply.value;
  };

  check('the version query answers 0.1.9', async (driver) => {
    assert.equal(await ok(driver, 'app_version'), '0.1.9');
  });

  check('an unknown command fails as notFound, naming it', async (driver) => {
    const reply = await invoke(driver, 'no_such_command', {});
    assert.deepEqual(reply, {
      ok: false, error: { kind: 'notFound', message: 'unknown command: no_such_command', forLearner: false }, type: 'object',
    });
  });

  check('a fresh keyring has no sync key and no token: null, not an error', async (driver) => {
    assert.equal(await ok(driver, 'sync_key_get'), null);
    assert.equal(await ok(driver, 'account_token_get'), null);
  });

  check('set, get, replace and delete round-trip for both entries', async (driver) => {
    for (const [stem, argument] of [['sync_key', 'key'], ['account_token', 'token']]) {
      assert.equal(await ok(driver, `${stem}_set`, { [argument]: 'ABCDEFGHJKMNPQRSTVWXYZ0123' }), null);
      assert.equal(await ok(driver, `${stem}_get`), 'ABCDEFGHJKMNPQRSTVWXYZ0123');
      assert.equal(await ok(driver, `${stem}_set`, { [argument]: 'トークン "2" \\ ✓' }), null);
      assert.equal(await ok(driver, `${stem}_get`), 'トークン "2" \\ ✓');
      assert.equal(await ok(driver, `${stem}_delete`), null);
      assert.equal(await ok(driver, `${stem}_get`), null);
      assert.equal(await ok(driver, `${stem}_delete`), null, 'a second delete also succeeds');
    }
  });

  check('deleting the token leaves the key, and deleting the key leaves the token', async (driver) => {
    await ok(driver, 'sync_key_set', { key: 'KEY' });
    await ok(driver, 'account_token_set', { token: 'TOKEN' });
    await ok(driver, 'account_token_delete');
    assert.equal(await ok(driver, 'sync_key_get'), 'KEY');
    await ok(driver, 'account_token_set', { token: 'TOKEN' });
    await ok(driver, 'sync_key_delete');
    assert.equal(await ok(driver, 'account_token_get'), 'TOKEN');
    await ok(driver, 'account_token_delete');
  });

  check('a set without its string argument fails and leaves the stored value', async (driver) => {
    await ok(driver, 'sync_key_set', { key: 'KEPT' });
    for (const args of [{}, { key: 42 }, { key: null }, { token: 'wrong name' }]) {
      const reply = await invoke(driver, 'sync_key_set', args);
      assert.equal(reply.ok, false, `sync_key_set ${JSON.stringify(args)} succeeded`);
      assert.equal(reply.error.kind, 'invalidArgument');
    }
    const reply = await invoke(driver, 'account_token_set', {});
    assert.equal(reply.ok, false);
    assert.equal(await ok(driver, 'sync_key_get'), 'KEPT');
    assert.equal(await ok(driver, 'account_token_get'), null);
    await ok(driver, 'sync_key_delete');
  });

  check('commands called without waiting complete in the order they were issued', async (driver) => {
    const results = await driver.executeAsyncScript(`
      const done = arguments[0];
      const t = window.tesmel;
      Promise.all([
        t.invoke('sync_key_set', { key: 'one' }), t.invoke('sync_key_get'),
        t.invoke('sync_key_set', { key: 'two' }), t.invoke('sync_key_get'),
        t.invoke('sync_key_delete'), t.invoke('sync_key_get'),
      ]).then(done, (e) => done(String(e)));`);
    assert.deepEqual(results, [null, 'one', null, 'two', null, null]);
  });
});
