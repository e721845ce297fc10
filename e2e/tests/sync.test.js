// Two real windows, each on a desktop session, keyring and data folder of its own,
// converging through the real tesmel-server on loopback: a key carried by hand, a sign-in
// by a mailed code with a merge, the two deletion scopes, a token the service no longer
// accepts at start, an expired code, and a server that stops and comes back. The cases
// run in order on the same two devices and one server. A third device meets a scripted
// service: failing answers, an answer held back while a grade is made, and no answer.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { By, until } from 'selenium-webdriver';
import { BINARY, call, startApp, stopApp, waitUntilReady, withScreenshotOnFailure } from '../lib/app.js';
import { expireCodes, mailedCode, privateSession, sendRows, serverRows, startServer } from '../lib/sync.js';

const EMAIL = 'learner@example.com';
const TIMEOUT = 20000;

let server;
const devices = {};

function endpoints() {
  return { TESMEL_AUTOMATION_SYNC_ENDPOINT: server.syncEndpoint, TESMEL_AUTOMATION_ACCOUNT_ENDPOINT: server.origin };
}

// Starts (or starts again) the application of a device on its own session.
async function open(name) {
  const device = devices[name] ?? (devices[name] = { session: privateSession(endpoints()) });
  device.app = await startApp(BINARY, { env: device.session.env });
  device.driver = device.app.driver;
  await waitUntilReady(device.driver);
  await device.driver.wait(until.elementLocated(By.css('.tab-frame[data-settings="read"]')), TIMEOUT);
  return device;
}

async function close(device) {
  const app = device.app;
  device.app = null;
  await stopApp(app);
}

const button = (driver, label) =>
  driver.wait(until.elementLocated(By.xpath(`//button[normalize-space(.)="${label}"]`)), TIMEOUT, `no button "${label}"`);
const click = async (driver, label) => (await button(driver, label)).click();
const clickTab = async (driver, label) => (await driver.findElement(By.xpath(`//button[@role="tab"][.="${label}"]`))).click();
const content = (driver, css) => driver.executeScript('return document.querySelector(arguments[0])?.textContent ?? null', css);
const waitFor = (driver, check, message) => driver.wait(check, TIMEOUT, message);
const waitForText = (driver, css, expected) => waitFor(driver, async () => {
  const text = await content(driver, css);
  return typeof expected === 'string' ? text === expected : expected.test(text ?? '');
}, `${css} never read ${expected}`);
const status = (driver) => call(driver, 'sync_status');
const statusLine = (driver) => content(driver, '.sync-status');

async function openSync(driver) {
  await clickTab(driver, '設定');
  await (await driver.wait(until.elementLocated(By.css('.sync-row')), TIMEOUT)).click();
  await driver.wait(until.elementLocated(By.xpath('//h1[.="端末間の同期"]')), TIMEOUT);
}

async function leaveSync(driver) {
  await click(driver, '← 設定');
  await driver.wait(until.elementLocated(By.css('.tab-frame')), TIMEOUT);
}

// Waits until the pass that was asked for has ended. The request and this status read reach
// the engine in that order, so once it reads not syncing, that pass is over.
async function passEnded(driver) {
  await waitFor(driver, async () => !(await status(driver)).syncing, 'the pass did not end');
  const { phaseText } = await status(driver);
  await waitForText(driver, '.sync-status', new RegExp(`^${phaseText.replace(/[()（）…]/g, '.')}`));
  return phaseText;
}

// A new key: the view turns to sync on, and the pass that follows ends.
async function createKey(driver) {
  await click(driver, '新しいキーを作る');
  await button(driver, 'キーを表示する');
  return passEnded(driver);
}

async function syncNow(driver) {
  await click(driver, '今すぐ同期');
  return passEnded(driver);
}

// The second a grade made now carries. A pass sends the grades made since the previous
// pass started, by that clock, so grades are stamped with the present.
const thisSecond = () => Math.floor(Date.now() / 1000);

const reviewState = (wordID, updatedAt, rating = 3) => ({ wordID, stability: 3 + rating, difficulty: 5, ease: 2.5,
  interval: rating, reps: rating, lapses: 0, lastReview: '2026-12-01', nextReview: '2026-12-0' + rating, recent: [rating],
  updatedAt });

// Grades as the review session does (the progress table's own grade path), at `updatedAt`.
async function grade(driver, wordIDs, updatedAt, rating = 3) {
  for (const wordID of wordIDs) await call(driver, 'review_graded', { state: reviewState(wordID, updatedAt, rating) });
}

const byWord = (states) => [...states].sort((a, b) => a.wordID.localeCompare(b.wordID));
const statesOf = async (driver) => byWord(await call(driver, 'shell_states'));

// What the tabs paint from the progress, once each has drawn its figures.
async function painted(driver) {
  const shown = {};
  for (const [tab, css] of [['今日', '.today'], ['レベル', '.level-row'], ['記録', '.stats[data-loaded="yes"]']]) {
    await clickTab(driver, tab);
    await driver.wait(until.elementLocated(By.css(`.tab-main ${css}`)), TIMEOUT);
    shown[tab] = await content(driver, '.tab-main');
  }
  return shown;
}

// Asks for a code mailed to EMAIL; the code field that follows.
async function requestCode(driver) {
  const field = await driver.wait(until.elementLocated(By.css('.email-field')), TIMEOUT);
  await field.clear();
  await field.sendKeys(EMAIL);
  await click(driver, 'コードを送る');
  return driver.wait(until.elementLocated(By.css('.code-field')), TIMEOUT);
}

async function signIn(driver) {
  const code = await requestCode(driver);
  // Pasted or typed with separators, the field keeps the digits.
  const digits = mailedCode(server, EMAIL);
  await code.sendKeys(`${digits.slice(0, 3)} -${digits.slice(3)}`);
  assert.equal(await code.getAttribute('value'), digits);
  await click(driver, 'ログイン');
}

const check = (name, body) => test(name, async () => {
  const shot = Object.values(devices).find((device) => device.app)?.driver;
  if (!shot) return body();
  return withScreenshotOnFailure(shot, name, body);
});

describe('sync between two windows', () => {
  before(async () => {
    server = await startServer();
    await open('a');
    await open('b');
  });
  after(async () => {
    for (const device of Object.values(devices)) {
      if (device.app) await close(device);
      await device.session.end();
    }
    await server?.stop();
  });

  check('a key typed on another device carries the progress; the newest grade per word wins', async () => {
    const { a, b } = devices;
    const words = (await call(a.driver, 'level_words', { level: 1 })).map((word) => word.id);
    assert.ok(words.length >= 25);
    await grade(a.driver, words.slice(0, 10), thisSecond());
    await openSync(a.driver);
    assert.equal(await createKey(a.driver), '同期しました（受信 0 件）');
    await click(a.driver, 'キーを表示する');
    const shownKey = await content(a.driver, 'p.sync-key');
    assert.match(shownKey, /^[0-9A-Z]{4}(-[0-9A-Z]{1,4}){6}$/);

    await openSync(b.driver);
    const field = await b.driver.wait(until.elementLocated(By.css('.key-field')), TIMEOUT);
    await field.sendKeys('not a key');
    await click(b.driver, 'このキーで同期する');
    await waitForText(b.driver, '.sync-settings .error', 'キーが正しくありません。26文字を確認してください。');
    assert.equal((await status(b.driver)).enabled, false);
    await field.clear();
    await field.sendKeys(shownKey.toLowerCase().replaceAll('-', ' '));
    await click(b.driver, 'このキーで同期する');
    await button(b.driver, 'キーを表示する');
    assert.equal(await passEnded(b.driver), '同期しました（受信 10 件）');
    assert.equal((await status(b.driver)).key, shownKey.replaceAll('-', ''));
    assert.deepEqual(await statesOf(b.driver), await statesOf(a.driver));
    await leaveSync(a.driver);
    await leaveSync(b.driver);
    const shown = await painted(a.driver);
    assert.match(shown['レベル'], /10 語 学習済み/);
    let paintedOnB;
    await waitFor(b.driver, async () => JSON.stringify(paintedOnB = await painted(b.driver)) === JSON.stringify(shown),
      'B does not paint what A paints').catch(() => assert.deepEqual(paintedOnB, shown));

    // Different words on each side, and one word graded on both, a second later on B.
    const onA = thisSecond();
    await grade(a.driver, [...words.slice(10, 15), words[20]], onA, 2);
    await waitFor(b.driver, () => thisSecond() > onA, 'the clock stood still');
    const onB = thisSecond();
    await grade(b.driver, [...words.slice(15, 20), words[20]], onB, 4);
    await openSync(a.driver);
    await openSync(b.driver);
    for (let round = 0; round < 2; round += 1) {
      await syncNow(a.driver);
      await syncNow(b.driver);
    }
    const states = await statesOf(a.driver);
    assert.equal(states.length, 21);
    assert.deepEqual(await statesOf(b.driver), states);
    assert.equal(states.find((state) => state.wordID === words[20]).updatedAt, onB);
    assert.match(await statusLine(a.driver), / ／ 最終同期: \d{4}\/\d{1,2}\/\d{1,2} \d{1,2}:\d{2}:\d{2}$/);
  });

  check('signing in with the same address merges a second key into the account\'s; cancelling keeps the key', async () => {
    const { a, b } = devices;
    await signIn(a.driver);
    await waitFor(a.driver, async () => (await status(a.driver)).signedIn, 'A did not sign in');
    await waitForText(a.driver, '.account h2', 'アカウント');
    await passEnded(a.driver);
    const accountKey = (await status(a.driver)).key;

    // B moves to a key of its own, then signs in: the account holds another key.
    await click(b.driver, '同期をやめる');
    await createKey(b.driver);
    const ownKey = (await status(b.driver)).key;
    assert.notEqual(ownKey, accountKey);
    await signIn(b.driver);
    await waitForText(b.driver, '.account h2', 'アカウントの進捗と合わせます');
    await click(b.driver, 'やめる（ログアウト）');
    await waitForText(b.driver, '.account h2', 'メールでつなぐ（任意）');
    assert.equal((await status(b.driver)).key, ownKey);
    assert.equal((await status(b.driver)).signedIn, false);

    await signIn(b.driver);
    await waitForText(b.driver, '.account h2', 'アカウントの進捗と合わせます');
    await click(b.driver, '合流する');
    await waitForText(b.driver, '.account h2', 'アカウント');
    await waitFor(b.driver, async () => (await status(b.driver)).key === accountKey, 'B did not take the account\'s key');
    await passEnded(b.driver);
    await syncNow(a.driver);
    assert.deepEqual(await statesOf(b.driver), await statesOf(a.driver));
    // Signed in, the key notice says where the key can be fetched, and the service's data
    // is deleted through the account instead.
    assert.match(await content(b.driver, '.key-warning'), /同じアドレスでログインすればこのキーを取り出せます/);
    assert.equal(await content(b.driver, '.delete-server-data'), null);
  });

  check('a token the service no longer accepts is removed silently at start', async () => {
    const { b } = devices;
    const token = await call(b.driver, 'account_token_get');
    assert.ok(token);
    await close(b);
    const ended = await fetch(`${server.origin}/v1/sessions/current`,
      { method: 'DELETE', headers: { authorization: `Bearer ${token}` } });
    assert.ok(ended.ok, `the session was not ended: ${ended.status}`);
    await open('b');
    await waitFor(b.driver, async () => (await call(b.driver, 'account_token_get')) === null, 'the token stayed');
    await openSync(b.driver);
    await waitForText(b.driver, '.account h2', 'メールでつなぐ（任意）');
    assert.equal(await content(b.driver, '.account .error'), null);
    // No pass ran at start: the key is on, and the line says so until asked.
    assert.match(await statusLine(b.driver), /^同期しています ／ 最終同期: /);
  });

  check('deleting only the account keeps sync on; deleting everything switches it off and empties the service', async () => {
    const { a } = devices;
    await click(a.driver, 'アカウントを削除…');
    await click(a.driver, 'アカウントだけ消す');
    await waitForText(a.driver, '.account h2', 'メールでつなぐ（任意）');
    const kept = await status(a.driver);
    assert.equal(kept.enabled, true);
    assert.ok((await serverRows(server, kept.key)).length > 0);

    await signIn(a.driver);
    await waitForText(a.driver, '.account h2', 'アカウント');
    await click(a.driver, 'アカウントを削除…');
    await click(a.driver, '全部消す');
    await button(a.driver, '新しいキーを作る');
    const off = await status(a.driver);
    assert.equal(off.enabled, false);
    assert.equal(off.phaseText, '未設定');
    await waitForText(a.driver, '.account h2', 'メールでつなぐ（任意）');
    assert.deepEqual(await serverRows(server, kept.key), []);
    assert.equal((await statesOf(a.driver)).length, 21, 'this device keeps its progress');
  });

  check('a wrong or an expired code shows the service\'s message and changes nothing', async () => {
    const { a } = devices;
    const before = await status(a.driver);
    const cases = [
      ['a wrong code', (mailed) => mailed.slice(0, 5) + String((Number(mailed[5]) + 1) % 10)],
      ['an expired code', (mailed) => { expireCodes(server); return mailed; }],
    ];
    for (const [name, typed] of cases) {
      if ((await content(a.driver, '.code-field')) !== null) await click(a.driver, 'メールアドレスを直す');
      const code = await requestCode(a.driver);
      const entered = typed(mailedCode(server, EMAIL));
      await code.sendKeys(entered);
      await click(a.driver, 'ログイン');
      await waitForText(a.driver, '.account .error', 'コードが違うか、期限が切れています');
      assert.deepEqual(await status(a.driver), before, name);
      assert.equal(await call(a.driver, 'account_token_get'), null, name);
      assert.equal(await content(a.driver, '.account h2'), 'メールでつなぐ（任意）', name);
      assert.equal(await code.getAttribute('value'), entered, name);
    }
  });

  check('with the server stopped 今すぐ同期 says so; after it is back the next pass succeeds', async () => {
    const { b } = devices;
    const port = new URL(server.origin).port;
    await server.stop();
    const failed = await syncNow(b.driver);
    assert.doesNotMatch(failed, /^同期しました/);
    assert.ok((await statusLine(b.driver)).startsWith(failed));
    server = await startServer(server.folder, port);
    assert.match(await syncNow(b.driver), /^同期しました（受信 \d+ 件）/);
  });
});

// Faults the real service does not produce on demand, from a scripted server on loopback:
// answers of 500, of text that is not JSON, or 429; the real service's answer held back
// while the learner goes on grading; and no answer at all.
describe('a service that answers badly or late', () => {
  let scripted;
  let answer = { status: 500, type: 'application/json', body: '{"detail":"down"}' };  // {silent: true}: none
  let real = null;  // {server, held, release}: the real service's answers are passed on once released
  before(async () => {
    scripted = createServer((request, reply) => {
      const body = [];
      request.on('data', (chunk) => body.push(chunk));
      request.on('end', async () => {
        if (answer.silent) return undefined;
        if (!real) return reply.writeHead(answer.status, { 'content-type': answer.type }).end(answer.body);
        const passed = await fetch(real.server.origin + request.url,
          { method: request.method, headers: { 'content-type': 'application/json' }, body: Buffer.concat(body) });
        const text = await passed.text();
        real.held();
        await real.released;
        reply.writeHead(passed.status, { 'content-type': 'application/json' }).end(text);
      });
    });
    await new Promise((resolve) => scripted.listen(0, '127.0.0.1', resolve));
    const origin = `http://127.0.0.1:${scripted.address().port}`;
    devices.c = { session: privateSession({ TESMEL_AUTOMATION_SYNC_ENDPOINT: `${origin}/v1/sync`,
      TESMEL_AUTOMATION_ACCOUNT_ENDPOINT: origin }) };
    await open('c');
  });
  after(async () => {
    if (devices.c.app) await close(devices.c);
    await devices.c.session.end();
    scripted.closeAllConnections();
    await new Promise((resolve) => scripted.close(resolve));
    await real?.server.stop();
  });

  check('each failure is the pass\'s or the sign-in\'s message, and nothing else changes', async () => {
    const { driver } = devices.c;
    await openSync(driver);
    assert.equal(await createKey(driver), 'サーバエラー（500）');
    const { key } = await status(driver);
    assert.ok(key);
    answer = { status: 200, type: 'text/html', body: '<html>maintenance</html>' };
    const notJson = await syncNow(driver);
    assert.doesNotMatch(notJson, /^同期しました/);
    assert.equal(await statusLine(driver), notJson);
    assert.equal((await status(driver)).key, key);

    answer = { status: 429, type: 'application/json', body: '{"detail":"slow down"}' };
    const field = await driver.wait(until.elementLocated(By.css('.email-field')), TIMEOUT);
    await field.sendKeys(EMAIL);
    await click(driver, 'コードを送る');
    await waitForText(driver, '.account .error', '試行が多すぎます。1分ほど待ってからやり直してください');
    assert.equal(await (await driver.findElement(By.css('.email-field'))).getAttribute('value'), EMAIL);
    const unchanged = await status(driver);
    assert.equal(unchanged.signedIn, false);
    assert.equal(unchanged.key, key);
  });

  check('a grade made while the service\'s answer is held survives the pass, and the other rows arrive', async () => {
    const { driver } = devices.c;
    const { key } = await status(driver);
    const [held, other] = (await call(driver, 'level_words', { level: 2 })).map((word) => word.id);
    const earlier = thisSecond() - 100;
    let heldNow;
    const isHeld = new Promise((resolve) => { heldNow = resolve; });
    let release;
    real = { server: await startServer(), held: heldNow, released: new Promise((resolve) => { release = resolve; }) };
    await sendRows(real.server, key, [reviewState(held, earlier, 2), reviewState(other, earlier, 2)]);

    await click(driver, '今すぐ同期');
    await isHeld;
    await waitForText(driver, '.sync-status', '同期中…');
    const graded = thisSecond();
    await grade(driver, [held], graded, 4);
    release();
    assert.equal(await passEnded(driver), '同期しました（受信 2 件）');
    assert.equal((await call(driver, 'review_state_for', { wordID: held })).updatedAt, graded);
    assert.equal((await call(driver, 'review_state_for', { wordID: other })).updatedAt, earlier);
    // The grade is in the store too: the next pass sends it.
    real.released = Promise.resolve();
    await syncNow(driver);
    const rows = await serverRows(real.server, key);
    assert.equal(rows.find((row) => row.w === held).u, graded);
  });

  // The application gives up on a silent request after a time-out, shortened here.
  check('a service that never answers fails the pass and the sign-in with the message, and nothing else changes', async () => {
    const c = devices.c;
    await real?.server.stop();
    real = null;
    answer = { silent: true };
    await close(c);
    c.session.env.TESMEL_AUTOMATION_HTTP_SILENCE_SECONDS = '1';
    const { driver } = await open('c');
    const before = await status(driver);
    const states = await statesOf(driver);
    assert.ok(before.key);
    await openSync(driver);
    assert.equal(await syncNow(driver), '通信に失敗しました');

    const field = await driver.wait(until.elementLocated(By.css('.email-field')), TIMEOUT);
    await field.sendKeys(EMAIL);
    await click(driver, 'コードを送る');
    await waitForText(driver, '.account .error', '通信に失敗しました');
    assert.equal(await (await button(driver, 'コードを送る')).isEnabled(), true);
    const after = await status(driver);
    for (const unchanged of ['enabled', 'key', 'lastSyncedAt', 'signedIn', 'mergePending']) {
      assert.equal(after[unchanged], before[unchanged], unchanged);
    }
    assert.equal(await call(driver, 'account_token_get'), null);
    assert.deepEqual(await statesOf(driver), states);
  });
});
