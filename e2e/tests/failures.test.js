// What the learner sees when an engine call fails, in the real window: the fault hook (a
// command that exists only with --automation) makes review_view fail for the second word
// of a session, then review_grade fail once. The session says so in Japanese, offers a way
// on, and is never stuck.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import {
  call, dayKey, headword, present, press, startApp, stopApp, waitUntilReady, withScreenshotOnFailure,
} from '../lib/app.js';

const waitFor = (driver, css) => driver.wait(() => present(driver, css), 5000, `no ${css}`);
const textOf = async (driver, css) => (await driver.findElement(By.css(css))).getText();

describe('a failed engine call in a review session', () => {
  let app;
  let data;
  before(async () => {
    data = mkdtempSync(path.join(tmpdir(), 'tesmel-failures-'));
    process.env.XDG_DATA_HOME = data;
    app = await startApp();
    await waitUntilReady(app.driver);
    for (const wordID of ['go', 'time', 'take']) {
      await call(app.driver, 'review_graded', { state: {
        wordID, stability: 5, difficulty: 5, ease: 2.5, interval: 5, reps: 2, lapses: 0, lastReview: dayKey(-6),
        nextReview: dayKey(-1), recent: [3], updatedAt: 1_700_000_000 } });
    }
    await app.driver.navigate().refresh();
    await waitUntilReady(app.driver);
  });
  after(async () => {
    try {
      await stopApp(app);
    } finally {
      rmSync(data, { recursive: true, force: true });
    }
  });

  test('review_view × storage for the second word: the message, 再試行 by Space, then the word', async () => {
    const driver = app.driver;
    await withScreenshotOnFailure(driver, 'failed view', async () => {
      await call(driver, 'automation_fault', { command: 'review_view', kind: 'storage', skip: 1, count: 1000 });
      await waitFor(driver, '.start');
      await driver.findElement(By.css('.start')).click();
      await waitFor(driver, '.session .front .headword');
      const first = await headword(driver);
      await press(driver, ' ');
      await press(driver, ' ');
      await waitFor(driver, '.session-failure');
      assert.equal(await textOf(driver, '.session-failure p'),
        'この単語を表示できませんでした。記録を読み書きできません。空き容量を確認してください。');
      assert.equal(await present(driver, '.session .headword'), false);
      // Still failing: a retry says so again and the session stays open.
      await press(driver, ' ');
      await waitFor(driver, '.session-failure');
      await call(driver, 'automation_fault', { command: 'review_view', kind: 'storage', skip: 0, count: 0 });
      await press(driver, ' ');
      await waitFor(driver, '.session .front .headword');
      assert.equal(await present(driver, '.session-failure'), false);
      assert.notEqual(await headword(driver), first);
    });
  });

  test('review_grade × storage: the next word shows with the message; undo brings the word back to grade', async () => {
    const driver = app.driver;
    await withScreenshotOnFailure(driver, 'failed grade', async () => {
      const word = await headword(driver);
      await call(driver, 'automation_fault', { command: 'review_grade', kind: 'storage', skip: 0, count: 1 });
      await press(driver, ' ');
      await press(driver, ' ');
      await waitFor(driver, '.session-failure');
      assert.equal(await textOf(driver, '.session-failure p'),
        '採点を記録できませんでした。記録を読み書きできません。空き容量を確認してください。');
      await driver.wait(async () => (await headword(driver)) !== word, 5000, 'the session did not move on');
      assert.equal((await call(driver, 'review_state_for', { wordID: word })).reps, 2, 'the grade was not kept');
      await press(driver, '\uE003');  // Backspace
      await driver.wait(async () => (await headword(driver)) === word && await present(driver, '.grade'), 5000, 'no back');
      assert.equal(await present(driver, '.session-failure'), false);
      await press(driver, '4');
      await driver.wait(async () => (await call(driver, 'review_state_for', { wordID: word })).reps === 3, 5000,
        'the second grade was not kept');
    });
  });
});
