// The Today screen, the word card and word families in the real window. Each case starts
// the application on a data folder of its own; a restart keeps the folder.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { By, until } from 'selenium-webdriver';
import { FIXTURE_BINARY, startApp, stopApp, tempFolder, withScreenshotOnFailure, invoke } from '../lib/app.js';

const ARTIFACTS = path.join(path.dirname(fileURLToPath(import.meta.url)), '../artifacts');

async function withApp(name, data, body, binary = undefined) {
  process.env.XDG_DATA_HOME = data;
  const app = await startApp(binary);
  try {
    await withScreenshotOnFailure(app.driver, name, () => body(app.driver));
  } finally {
    await stopApp(app);
  }
}

const freshData = () => tempFolder('tesmel-e2e-today-');
const find = (driver, css) => driver.wait(until.elementLocated(By.css(css)), 10000);
const texts = async (driver, css) => Promise.all((await driver.findElements(By.css(css))).map((e) => e.getText()));
const clickTab = async (driver, label) => (await driver.findElement(By.xpath(`//button[@role="tab"][.="${label}"]`))).click();
const button = (driver, label) => driver.wait(until.elementLocated(By.xpath(`//button[normalize-space(.)="${label}"]`)), 10000);
const waitForWord = (driver, id) => driver.wait(async () => {
  const cards = await driver.findElements(By.css(`.word-card[data-word="${id}"]`));
  return cards.length === 1;
}, 10000, `the card of ${id} is not shown`);
const chip = (driver, id) => driver.wait(until.elementLocated(By.css(`.kin-chip[data-kin="${id}"]`)), 10000);
// Presses the family chip of `id` on the card shown and waits for that word's card.
async function openMember(driver, id) {
  await (await chip(driver, id)).click();
  await waitForWord(driver, id);
}

// A graded state: `recent` of again and hard makes it weak; `interval` 21 or more retained.
const graded = (wordID, { interval = 3, recent = [3] } = {}) => ({
  wordID, stability: interval, difficulty: 5, ease: 2.5, interval, reps: 2, lapses: 0,
  lastReview: '2026-12-01', nextReview: '2099-01-01', recent, updatedAt: 1797400000,
});
const grade = async (driver, state) => assert.equal((await invoke(driver, 'review_graded', { state })).ok, true);

const gsettings = (...args) => promisify(execFile)('gsettings', args);

// Saves the word screen's top as `${names[0]}-${appearance}.png`, then the element `foot`
// scrolled into view as `${names[1]}-${appearance}.png`.
async function screenshotCard(driver, appearance, names, foot) {
  mkdirSync(ARTIFACTS, { recursive: true });
  await driver.executeScript('document.querySelector(".full-window").scrollTop = 0');
  await driver.sleep(200);  // let the scrolled frame be painted
  writeFileSync(path.join(ARTIFACTS, `${names[0]}-${appearance}.png`), await driver.takeScreenshot(), 'base64');
  await driver.executeScript('arguments[0].scrollIntoView({ block: "end" })', foot);
  // A short card needs no scrolling: the foot only has to be in view.
  await driver.wait(async () => driver.executeScript(
    'return arguments[0].getBoundingClientRect().bottom <= window.innerHeight + 1', foot), 3000, 'the foot is not in view');
  await driver.sleep(200);
  writeFileSync(path.join(ARTIFACTS, `${names[1]}-${appearance}.png`), await driver.takeScreenshot(), 'base64');
}

// Runs `body` with the desktop turned dark, and turns it back whatever happens.
async function inDarkAppearance(driver, body) {
  try {
    await gsettings('set', 'org.gnome.desktop.interface', 'color-scheme', 'prefer-dark');
    await driver.wait(async () => (await driver.executeScript(
      'return getComputedStyle(document.body).backgroundColor')) === 'rgb(23, 23, 27)', 3000, 'not dark');
    await body();
  } finally {
    await gsettings('set', 'org.gnome.desktop.interface', 'color-scheme', 'default');
  }
}

// The Today screen again after grades made through the bridge: the figures are read anew.
async function showTodayAgain(driver) {
  await clickTab(driver, '記録');
  await clickTab(driver, '今日');
  await find(driver, '.today');
}

describe('today and the word card', () => {
  test('a fresh profile shows 0, 0 and the dictionary size, and the chosen level survives a restart', async () => {
    const data = freshData();
    let queueAtLevel5;
    await withApp('today fresh', data, async (driver) => {
      await find(driver, '.today');
      const status = (await invoke(driver, 'app_status', {})).value;
      assert.deepEqual(await texts(driver, '.tile-value'), ['0', '0', String(status.words)]);
      assert.deepEqual(await texts(driver, '.tile-label'), ['復習', '学習済み', '総語数']);
      assert.equal(await (await find(driver, '.today-message')).getText(), '期限の復習はありません。新しい語に進みましょう。');
      const levels = await texts(driver, '.level-chip');
      assert.deepEqual(levels, ['01', '02', '03', '04', '05', '06', '07', '08', '09', '10', '11', '12']);
      assert.deepEqual(await texts(driver, '.level-chip[aria-pressed="true"]'), ['03']);

      const mainButton = async () => (await find(driver, 'button.start')).getText();
      const queued = async () => (await invoke(driver, 'today_overview', {})).value;
      const expected = (today) => `学習を始める（${today.queue.length} 語・約 ${today.queueMinutes} 分）`;
      const levelOf = async (id) => (await invoke(driver, 'word_get', { wordID: id })).value.level;
      const atLevel3 = await queued();
      assert.equal(await mainButton(), expected(atLevel3));
      assert.equal(await levelOf(atLevel3.queue[0]), 3);
      await (await button(driver, '05')).click();
      await driver.wait(async () => (await queued()).queue[0] !== atLevel3.queue[0], 5000, 'the queue did not change');
      const atLevel5 = await queued();
      assert.equal(await levelOf(atLevel5.queue[0]), 5);
      assert.equal(await mainButton(), expected(atLevel5));
      assert.deepEqual(await texts(driver, '.level-chip[aria-pressed="true"]'), ['05']);
      queueAtLevel5 = atLevel5.queue;
      assert.equal((await driver.findElements(By.css('.short-start'))).length, 0);

      // The all-done pictures are served as PNG images from the application's origin.
      const served = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        Promise.all(['empty_all_done', 'empty_all_done-dark'].map((name) => fetch('./assets/' + name + '.png')
          .then((reply) => reply.status + ' ' + reply.headers.get('Content-Type')))).then(done, (e) => done(String(e)));`);
      assert.deepEqual(served, ['200 image/png', '200 image/png']);
    });
    await withApp('today restart', data, async (driver) => {
      await find(driver, '.today');
      await driver.wait(async () => (await texts(driver, '.level-chip[aria-pressed="true"]'))[0] === '05', 5000);
      assert.deepEqual((await invoke(driver, 'today_overview', {})).value.queue, queueAtLevel5);
    });
  });

  test('a word opens from the weak list and from family chips; back walks the trail', async () => {
    await withApp('today families', freshData(), async (driver) => {
      await find(driver, '.today');
      await grade(driver, graded('just', { recent: [1, 2] }));
      await showTodayAgain(driver);
      await (await find(driver, '.weak-row[data-word="just"]')).click();
      await waitForWord(driver, 'just');

      // just → unjust → unjustly, then unjust again from unjustly: the trail is [just].
      await openMember(driver, 'unjust');
      await openMember(driver, 'unjustly');
      await openMember(driver, 'unjust');
      await (await button(driver, '← 戻る')).click();
      await waitForWord(driver, 'just');

      // just → unjust → just, twice over: back from just returns to the tabs at once.
      for (let round = 0; round < 2; round += 1) {
        await openMember(driver, 'unjust');
        await openMember(driver, 'just');
      }
      await (await button(driver, '← 戻る')).click();
      await find(driver, '.today');
      assert.equal(await (await driver.findElement(By.css('[role="tab"][aria-selected="true"]'))).getText(), '今日');
    });
  });

  test('the word card in light and dark, and the sections setting', async () => {
    await gsettings('set', 'org.gnome.desktop.interface', 'color-scheme', 'default');
    await withApp('word card', freshData(), async (driver) => {
      await find(driver, '.today');
      await grade(driver, graded('like', { recent: [1, 1] }));
      await grade(driver, graded('likely', { interval: 30 }));
      await grade(driver, graded('unlike', { interval: 3 }));
      await showTodayAgain(driver);
      await (await find(driver, '.weak-row[data-word="like"]')).click();
      await waitForWord(driver, 'like');
      await chip(driver, 'likeness');
      assert.equal(await (await find(driver, '.kin-summary')).getText(), 'なかま 3語のうち 1語が定着');
      // Each chip is named by its word (in English) and its stage, without the mark.
      assert.deepEqual(await driver.executeScript(`return [...document.querySelectorAll('.kin-chip')].map((chip) =>
        [...chip.querySelectorAll(':scope > :not([aria-hidden])')].map((part) => part.textContent).join(''))`),
      ['likely（定着）', 'unlike（学習中）', 'likeness（未習）']);
      assert.equal(await (await find(driver, '.core-title')).getText(), 'コア — この語の芯');
      const toggles = async () => Promise.all((await driver.findElements(By.css('.section-toggle')))
        .map((e) => e.getAttribute('aria-expanded')));
      // Every section but the core is collapsible, whichever family the entry belongs to.
      const opened = await toggles();
      assert.ok(opened.length >= 1, `${opened.length} collapsible sections`);
      assert.deepEqual(opened, opened.map(() => 'true'));
      // The top of the card, then its family at the foot, in each appearance.
      const screenshots = async (appearance) => screenshotCard(driver, appearance, ['word-card', 'word-card-family'],
        await driver.findElement(By.css('.kin')));
      await screenshots('light');
      await inDarkAppearance(driver, () => screenshots('dark'));

      // Switching the setting off closes every section of the next card shown.
      await (await button(driver, '← 戻る')).click();
      await clickTab(driver, '設定');
      const box = await find(driver, '.setting-check input');
      assert.equal(await box.isSelected(), true);
      await box.click();
      await clickTab(driver, '今日');
      await (await find(driver, '.weak-row[data-word="like"]')).click();
      await waitForWord(driver, 'like');
      assert.deepEqual(await toggles(), opened.map(() => 'false'));
      await (await driver.findElement(By.css('.section-toggle'))).click();
      assert.deepEqual(await toggles(), opened.map((_, i) => (i === 0 ? 'true' : 'false')));
      assert.equal((await invoke(driver, 'settings_load', {})).value.sectionsExpandedByDefault, false);
    });
  });

  test('a core-image entry: its example and its sections in their colours, light and dark', async () => {
    await gsettings('set', 'org.gnome.desktop.interface', 'color-scheme', 'default');
    await withApp('core-image card', freshData(), async (driver) => {
      await find(driver, '.today');
      await grade(driver, graded('run', { recent: [1, 1] }));
      await showTodayAgain(driver);
      await (await find(driver, '.weak-row[data-word="run"]')).click();
      await waitForWord(driver, 'run');
      assert.equal(await (await find(driver, '.core-title')).getText(), 'コア — この語の芯');
      assert.equal(await driver.executeScript('return document.querySelector(".core-box strong")?.textContent'),
        '途切れずに前へ進み続ける');
      assert.equal(await (await find(driver, '.example-title')).getText(), '💡 例文');
      assert.equal(await driver.executeScript('return document.querySelector(".example-box").innerText.trim()'),
        '💡 例文\nI run in the park every morning.\n私は毎朝公園を走っている。');
      // Every other section in stored order, coloured by its heading (at a lightness that reads
      // at 4.5:1 in each appearance); bullets as list items.
      const sections = () => driver.executeScript(`return [...document.querySelectorAll('.word-section')].map((s) => {
        const toggle = s.querySelector('.section-toggle');
        return [toggle.textContent.slice(1), getComputedStyle(toggle).color, s.querySelectorAll('li').length];
      })`);
      assert.deepEqual(await sections(), [
        ['語源の解剖', 'rgb(166, 99, 33)', 1],
        ['類語との境界線（ニュアンス）', 'rgb(45, 128, 128)', 2],
        ['派生語ネットワーク', 'rgb(95, 95, 190)', 2],
        ['実戦・使い方', 'rgb(166, 101, 28)', 3],
      ]);
      assert.ok(!(await (await find(driver, '.word-card')).getText()).includes('**'), 'asterisks on the card');
      // The top of the card, then its last section, in each appearance.
      const screenshots = async (appearance) => screenshotCard(driver, appearance,
        ['core-image-card', 'core-image-sections'], (await driver.findElements(By.css('.word-section'))).at(-1));
      await screenshots('light');
      await inDarkAppearance(driver, async () => {
        await screenshots('dark');
        assert.deepEqual((await sections()).map(([, colour]) => colour),
          ['rgb(217, 140, 64)', 'rgb(60, 170, 170)', 'rgb(128, 128, 203)', 'rgb(220, 140, 50)']);
      });
    }, FIXTURE_BINARY);
  });
});
