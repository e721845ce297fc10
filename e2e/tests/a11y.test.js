// Every screen and state of the real window checked by axe-core, in the light and the dark
// appearance: no serious or critical violation, one main landmark, one h1, nothing outside
// a landmark. A screen is one line of a table below: a name and the steps that show it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { promisify } from 'node:util';
import { By, Key, until } from 'selenium-webdriver';
import { BINARY, FIXTURE_BINARY, ROOT, call, dayKey, holdLock, seededApp, startApp, stopApp, tempFolder,
  waitUntilReady, withScreenshotOnFailure } from '../lib/app.js';
import { mailedCode, privateSession, startServer } from '../lib/sync.js';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
// Rules below "serious" that the screens keep all the same.
const HELD_RULES = ['landmark-one-main', 'page-has-heading-one', 'region', 'landmark-no-duplicate-main',
  'landmark-unique', 'heading-order'];
// The appearance is set on the desktop session of the application: `env` is its environment.
const gsettings = (env, ...args) => promisify(execFile)('gsettings', args, { env: env ?? process.env });
const resetAppearance = (env) => gsettings(env, 'set', 'org.gnome.desktop.interface', 'color-scheme', 'default');

const BACKGROUNDS = { light: 'rgb(251, 251, 253)', dark: 'rgb(23, 23, 27)' };

async function setAppearance(driver, appearance, env) {
  await gsettings(env, 'set', 'org.gnome.desktop.interface', 'color-scheme', appearance === 'dark' ? 'prefer-dark' : 'default');
  await driver.wait(async () => (await driver.executeScript(
    'return getComputedStyle(document.body).backgroundColor')) === BACKGROUNDS[appearance], 3000, `not ${appearance}`);
}

// axe's findings for the page as it is now, as lines naming the rule and each element.
async function findings(driver) {
  // Run as the driver's own script, which the page's content policy does not govern.
  if (!await driver.executeScript('return !!window.axe')) await driver.executeScript(AXE_SOURCE);
  const result = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    window.axe.run(document, { resultTypes: ['violations'] })
      .then((r) => done(r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help,
        nodes: v.nodes.map((n) => ({ target: n.target.join(' '), html: n.html.slice(0, 120),
          summary: (n.failureSummary || '').split('\\n').slice(1).join(' ').trim() })) }))),
        (error) => done({ error: String(error) }));`);
  assert.ok(Array.isArray(result), `axe did not run: ${result?.error}`);
  const shown = 4;
  return result
    .filter((v) => v.impact === 'serious' || v.impact === 'critical' || HELD_RULES.includes(v.id))
    .map((v) => [`${v.id} (${v.impact}): ${v.help}`,
      ...v.nodes.slice(0, shown).map((n) => `    at ${n.target}  ${n.html}\n      ${n.summary}`),
      ...(v.nodes.length > shown ? [`    and ${v.nodes.length - shown} more`] : [])].join('\n'));
}

// Checks the screen shown in both appearances; the page is left in the light one.
async function audit(driver, screen, env) {
  const problems = [];
  for (const appearance of ['light', 'dark']) {
    await setAppearance(driver, appearance, env);
    for (const line of await findings(driver)) problems.push(`${screen}, ${appearance}: ${line}`);
  }
  await setAppearance(driver, 'light', env);
  assert.deepEqual(problems, [], `axe found:\n${problems.join('\n')}`);
}

const find = (driver, css) => driver.wait(until.elementLocated(By.css(css)), 10000, `no ${css}`);
const click = async (driver, css) => (await find(driver, css)).click();
const clickTab = async (driver, label) => (await driver.wait(until.elementLocated(
  By.xpath(`//*[@role="tab"][normalize-space(.)="${label}"]`)), 10000, `no tab ${label}`)).click();
const press = (driver, ...keys) => driver.actions().sendKeys(...keys).perform();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// What the session's polite live region holds now.
const announced = (driver) => driver.executeScript('return document.querySelector(".session-announcer").textContent');

const graded = (wordID, { reps = 2, interval = 3, due = 30, recent = [3] } = {}) => ({
  wordID, stability: interval, difficulty: 5, ease: 2.5, interval, reps, lapses: 0,
  lastReview: dayKey(due - interval), nextReview: dayKey(due), recent, updatedAt: 1_700_000_000,
});

// The fixture dictionary has entries with every kind of section, question and family.
const seeded = (states, options = {}) => seededApp(states, { ...options, binary: FIXTURE_BINARY });

// Runs the table's screens in order on one application: each line's steps, then the audit.
function auditEach(startApplication, screens) {
  let app;
  before(async () => { app = await startApplication(); });
  after(async () => {
    await resetAppearance(app?.env);
    await stopApp(app);
  });
  for (const [screen, show] of screens) {
    test(screen, () => withScreenshotOnFailure(app.driver, `a11y ${screen}`, async () => {
      await show(app.driver);
      await audit(app.driver, screen, app.env);
    }));
  }
}

// The update check asks a server of the test's own, which offers a newer version.
let updateServer;
before(async () => {
  updateServer = http.createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify({
      version: '99.0.0', pub_date: '2026-12-17T09:00:00Z',
      platforms: { 'linux-x86_64-app': { url: 'http://127.0.0.1:9/none.tar.gz', signature: 'unused' } },
    }));
  });
  await new Promise((resolve) => updateServer.listen(0, '127.0.0.1', resolve));
  process.env.TESMEL_AUTOMATION_UPDATE_ENDPOINT = `http://127.0.0.1:${updateServer.address().port}/latest.json`;
});
after(async () => {
  delete process.env.TESMEL_AUTOMATION_UPDATE_ENDPOINT;
  await new Promise((resolve) => updateServer.close(resolve));
});

describe('the tabs, the word card and a self-graded session', () => {
  auditEach(() => seeded([graded('run', { recent: [1, 1], due: -2 })]), [
    ['Today', (d) => find(d, '.today .weak-row')],
    ['Levels', async (d) => { await clickTab(d, 'レベル'); await find(d, '.levels .level-row'); }],
    ["a level's words", async (d) => { await click(d, '.level-row'); await find(d, '.level-words .word-row'); }],
    ['Stats', async (d) => { await clickTab(d, '記録'); await find(d, '.stats[data-loaded="yes"]'); }],
    ['Settings with the update section', async (d) => {
      await clickTab(d, '設定');
      await find(d, '.update-section');
    }],
    ['the data sources', async (d) => { await click(d, '.about-link'); await find(d, '.data-sources'); }],
    ['the sync screen', async (d) => {
      await click(d, 'button.back');
      await click(d, '.sync-row');
      await find(d, '[data-route="sync"]');
    }],
    ['the word card', async (d) => {
      await click(d, 'button.back');
      await clickTab(d, '今日');
      await click(d, '.weak-row[data-word="run"]');
      await find(d, '.word-card[data-word="run"]');
    }],
    ['a self-graded front', async (d) => {
      await click(d, 'button.back');
      await click(d, 'button.start');
      await find(d, '.self-front');
      assert.equal(await announced(d), 'run 1 / 1');
    }],
    ['a self-graded back', async (d) => { await press(d, ' '); await find(d, '.grade-buttons'); }],
    ['a family detail over the back', async (d) => {
      await click(d, '.kin-chip');
      await find(d, '.peek .word-card');
    }],
  ]);
});

// The sync and account screens as a real tesmel-server on loopback makes them: sync on,
// the account's steps, the deletion choices and a merge. The window runs on a desktop
// session of its own, so that its keyring holds the key.
describe('the sync and account screens with a service', () => {
  const EMAIL = 'learner@example.com';
  let server;
  let session;
  before(async () => {
    server = await startServer();
    session = privateSession({ TESMEL_AUTOMATION_SYNC_ENDPOINT: server.syncEndpoint,
      TESMEL_AUTOMATION_ACCOUNT_ENDPOINT: server.origin });
  });
  const button = (d, label) => d.wait(until.elementLocated(By.xpath(`//button[normalize-space(.)="${label}"]`)), 10000,
    `no button ${label}`);
  const passEnded = (d) => d.wait(async () => !(await call(d, 'sync_status')).syncing, 20000, 'the pass did not end');
  const type = async (d, css, text) => {
    const field = await find(d, css);
    await field.clear();
    await field.sendKeys(text());
  };
  const typeEmail = (d) => type(d, '.email-field', () => EMAIL);
  // The mailed code is read once its field shows, that is once the service has sent it.
  const typeCode = (d, code) => type(d, '.code-field', () => code ?? mailedCode(server, EMAIL));
  const signIn = async (d) => {
    await typeEmail(d);
    await click(d, 'button.send-code');
    await typeCode(d);
    await click(d, 'button.sign-in');
  };
  auditEach(async () => {
    const app = await startApp(BINARY, { env: session.env });
    await waitUntilReady(app.driver);
    // Clicked only once the update offer above the tabs has moved them down.
    await find(app.driver, '.tab-frame[data-settings="read"] .update-banner');
    return app;
  }, [
    ['the sync screen, off, with a service', async (d) => {
      await clickTab(d, '設定');
      await click(d, '.sync-row');
      await find(d, '.sync-settings .create-key');
      await find(d, '.account-signed-out .email-field');
    }],
    ['sync on with the key shown and its warning', async (d) => {
      await click(d, 'button.create-key');
      await (await button(d, 'キーを表示する')).click();
      await find(d, 'p.sync-key');
      await find(d, '.key-warning');
      await passEnded(d);
    }],
    ["the service's data deletion asked", async (d) => {
      await click(d, 'button.delete-server-data');
      await find(d, 'button.delete-confirm');
    }],
    ["the account's address step", async (d) => {
      await (await button(d, 'やめる')).click();
      await typeEmail(d);
      await d.wait(until.elementIsEnabled(await find(d, 'button.send-code')), 10000, 'コードを送る stayed disabled');
    }],
    ["the account's code step", async (d) => {
      await click(d, 'button.send-code');
      await typeCode(d);
      await d.wait(until.elementIsEnabled(await find(d, 'button.sign-in')), 10000, 'ログイン stayed disabled');
    }],
    ["a wrong code's message", async (d) => {
      const mailed = mailedCode(server, EMAIL);
      await typeCode(d, mailed.slice(0, 5) + String((Number(mailed[5]) + 1) % 10));
      await click(d, 'button.sign-in');
      await find(d, '.account .error');
    }],
    ['signed in', async (d) => {
      await typeCode(d);
      await click(d, 'button.sign-in');
      await find(d, '.account-signed-in');
      await passEnded(d);
    }],
    ["the account's two deletion choices", async (d) => {
      await click(d, 'button.delete-account');
      await find(d, '.account-delete .delete-account-only');
    }],
    // Signed out on a key of its own, a sign-in finds the account holding another key.
    ['the merge confirmation', async (d) => {
      await (await button(d, 'やめる')).click();
      await click(d, 'button.sign-out');
      await find(d, '.account-signed-out');
      await click(d, 'button.switch-off');
      await click(d, 'button.create-key');
      await find(d, 'button.sync-now');
      await passEnded(d);
      await signIn(d);
      await find(d, '.account-merge .merge-confirm');
    }],
  ]);
  after(async () => {
    await session?.end();
    await server?.stop();
  });
});

// The vocabulary size on the full dictionary: a measurement needs enough words unlearned.
describe('the vocabulary size', () => {
  const measure = (d) => d.wait(until.elementLocated(By.xpath('//button[normalize-space(.)="語彙サイズを測る"]')), 15000);
  auditEach(() => seededApp([]), [
    ['Stats with the vocabulary card', async (d) => {
      await clickTab(d, '記録');
      await find(d, '.vocab-card[aria-busy="false"]');
    }],
    ["the measurement's introduction", async (d) => {
      await (await d.wait(until.elementIsEnabled(await measure(d)), 15000)).click();
      const line = await find(d, '.vocab-plan-line');
      await d.wait(async () => /問出します/.test(await line.getText()), 15000, 'the plan never came');
    }],
    ['a measurement question', async (d) => {
      await sleep(350);
      await click(d, '.vocab-intro button.primary');
      await find(d, '.vocab-measure-screen .question-front');
    }],
    ["the measurement's result", async (d) => {
      while ((await d.findElements(By.css('.vocab-measure-screen[data-phase="result"]'))).length === 0) {
        await sleep(350);
        await press(d, '0');
      }
      await find(d, '.vocab-measure-screen[data-phase="result"]:not([data-saved="saving"])');
    }],
    ['the vocabulary detail', async (d) => {
      await sleep(350);
      await click(d, '.vocab-result button.primary');
      await clickTab(d, '記録');
      await click(d, '.vocab-open');
      await find(d, '[data-route="vocabDetail"]');
    }],
  ]);
});

describe('question cards', () => {
  auditEach(async () => {
    const app = await seeded([
      graded('walk', { reps: 2, due: -3 }),
      graded('run', { reps: 3, interval: 30, due: -2 }),
    ], { quiz: true });
    return app;
  }, [
    ['a question front', async (d) => { await click(d, 'button.start'); await find(d, '.question-front'); }],
    ['a question back', async (d) => {
      await sleep(350);  // the guard against an answer pressed before the front was seen
      await click(d, '.question-front .option');
      await find(d, '.result-head');
      const heading = await (await find(d, '.result-heading')).getText();
      assert.ok((await announced(d)).startsWith(heading), `the live region said ${await announced(d)}`);
    }],
    ['the next question front', async (d) => {
      await sleep(350);
      await click(d, 'button.next');
      await find(d, '.question-front');
    }],
    ['the next question back', async (d) => {
      await sleep(350);
      await click(d, '.question-front .dont-know');
      await find(d, '.result-head');
    }],
    ['the finished session', async (d) => {
      await sleep(350);
      await click(d, 'button.next');
      await find(d, '.finished');
    }],
  ]);
});

describe('the tab list by keyboard', () => {
  let app;
  before(async () => { app = await seeded([]); });
  after(async () => {
    await resetAppearance();
    await stopApp(app);
  });

  test('arrows, Home and End select the tab they move to; its panel shows; the focus ring is drawn', () =>
    withScreenshotOnFailure(app.driver, 'a11y tab keys', async () => {
      const d = app.driver;
      await find(d, '.today');
      // Reached by the keyboard from the top of the window, as the ring is drawn only then.
      await d.executeScript('document.activeElement?.blur()');
      for (let presses = 0; presses < 5 && await d.executeScript('return document.activeElement.id') !== 'tab-today';
        presses += 1) await press(d, Key.TAB);
      assert.equal(await d.executeScript('return document.activeElement.id'), 'tab-today');
      const state = () => d.executeScript(`const tab = document.activeElement;
        const panel = document.getElementById(tab.getAttribute('aria-controls'));
        const ring = getComputedStyle(tab);
        return [tab.id, tab.getAttribute('aria-selected'), panel.hidden, panel.getAttribute('aria-labelledby'),
          document.querySelectorAll('[role="tab"][tabindex="0"]').length, ring.outlineStyle, ring.outlineColor];`);
      for (const [key, id, appearance, ring] of [
        [Key.ARROW_RIGHT, 'tab-levels', 'light', 'rgb(25, 18, 120)'],
        [Key.END, 'tab-settings', 'light', 'rgb(25, 18, 120)'],
        [Key.ARROW_RIGHT, 'tab-today', 'dark', 'rgb(201, 197, 246)'],
        [Key.ARROW_LEFT, 'tab-settings', 'dark', 'rgb(201, 197, 246)'],
        [Key.HOME, 'tab-today', 'light', 'rgb(25, 18, 120)'],
      ]) {
        await setAppearance(d, appearance);
        await press(d, key);
        assert.deepEqual(await state(), [id, 'true', false, id, 1, 'solid', ring], `after ${id}`);
      }
    }));
});

describe('failures', () => {
  test('the save-error banners', async () => {
    const data = tempFolder('tesmel-e2e-a11y-');
    process.env.XDG_DATA_HOME = data;
    const app = await startApp(FIXTURE_BINARY);
    let lock;
    try {
      await withScreenshotOnFailure(app.driver, 'a11y save error', async () => {
        await waitUntilReady(app.driver);
        lock = await holdLock(path.join(data, 'tesmel', 'progress.sqlite3'));
        await app.driver.executeScript('window.tesmel.invoke("review_graded", { state: arguments[0] }).catch(() => {})',
          graded('run'));
        await app.driver.wait(until.elementLocated(By.css('[role="alert"]')), 15000, 'no banner');
        await audit(app.driver, 'the save-error banner');
      });
    } finally {
      await lock?.release();
      await resetAppearance();
      await stopApp(app);
    }
  });

  test('the unsaved-grades banner in a review session', async () => {
    const app = await seededApp([graded('run', { due: -2 })]);
    let lock;
    try {
      await withScreenshotOnFailure(app.driver, 'a11y unsaved in a session', async () => {
        const d = app.driver;
        await click(d, 'button.start');
        await find(d, '.self-front');
        lock = await holdLock(path.join(app.data, 'tesmel', 'progress.sqlite3'));
        await d.executeScript('window.tesmel.invoke("review_graded", { state: arguments[0] }).catch(() => {})',
          graded('walk'));
        await find(d, '.save-status[role="alert"]');
        // axe counts an alert as a region of its own; a screen reader's landmark list does not.
        assert.equal(await d.executeScript('return document.querySelector(".save-status").closest("main")?.dataset.route'),
          'session', 'the banner is outside the session\'s main');
        await audit(d, 'the unsaved-grades banner in a session');
      });
    } finally {
      await lock?.release();
      await resetAppearance();
      await stopApp(app);
    }
  });

  test('the screen of a progress file that cannot be opened', async () => {
    const data = tempFolder('tesmel-e2e-a11y-');
    mkdirSync(path.join(data, 'tesmel'), { recursive: true });
    writeFileSync(path.join(data, 'tesmel', 'progress.sqlite3'), 'not a database, only text '.repeat(400));
    process.env.XDG_DATA_HOME = data;
    const app = await startApp(FIXTURE_BINARY);
    try {
      await withScreenshotOnFailure(app.driver, 'a11y store problem', async () => {
        await find(app.driver, '.store-problem');
        await audit(app.driver, 'the store problem');
      });
    } finally {
      await resetAppearance();
      await stopApp(app);
    }
  });
});

// What a screen reader is given: the accessibility tree read over AT-SPI by
// scripts/atspi-read.py, on the tabs, a card's front and its back.
describe('the accessibility tree over AT-SPI', () => {
  const READER = path.join(ROOT, 'scripts/atspi-read.py');
  const read = (...options) => promisify(execFile)(READER, [...options, '10']).then(({ stdout }) => stdout);
  let app;
  let bridgeOff;
  before(async () => {
    // The harness keeps GTK's accessibility bridge off; this application is read through it.
    bridgeOff = process.env.NO_AT_BRIDGE;
    delete process.env.NO_AT_BRIDGE;
    app = await seeded([graded('run', { due: -2 })]);
  });
  after(async () => {
    if (bridgeOff !== undefined) process.env.NO_AT_BRIDGE = bridgeOff;
    await stopApp(app);
  });

  test('the tabs, a card and the grade buttons by name and role', () => withScreenshotOnFailure(app.driver, 'a11y atspi',
    async () => {
      const d = app.driver;
      await find(d, '.today .start');
      const tabs = await read('--languages');
      console.log(`AT-SPI, Today:\n${tabs}`);
      assert.match(tabs, /page tab list/);
      assert.match(tabs, /page tab: '今日' \[selected/);
      for (const label of ['レベル', '記録', '設定']) assert.match(tabs, new RegExp(`page tab: '${label}'`));
      assert.match(tabs, /heading: '今日の学習' lang=ja \[level 1/);

      await click(d, 'button.start');
      await find(d, '.self-front');
      const front = await read('--languages');
      console.log(`AT-SPI, a card's front:\n${front}`);
      assert.match(front, /heading: 'run' lang=en \[level 1/);
      assert.match(front, /push button: 'めくる Space'/);

      await press(d, ' ');
      await find(d, '.grade-buttons');
      await find(d, '.kin-chip');  // the family comes last: the tree is read once it is whole
      const back = await read();
      console.log(`AT-SPI, its back:\n${back}`);
      assert.match(back, /heading: 'run' \[level 1/);
      for (const grade of ['もう一度', 'むずかしい', 'できた', 'かんたん']) {
        assert.match(back, new RegExp(`push button: '[^']*${grade}[^']*'`));
      }
    }));
});
