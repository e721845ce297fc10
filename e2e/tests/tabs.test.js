// The レベル, 記録 and 設定 tabs in the real window: browsing a level, the record after a
// session, settings that survive a restart or fail to save, the reset dialog and the
// dictionary's sources. Each case starts on a data folder of its own; a restart keeps it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { By, Key, until } from 'selenium-webdriver';
import { ROOT, holdLock, invoke, runOn } from '../lib/app.js';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const SAVE_FAILED = '設定を保存できませんでした。';
const RESET_QUESTION = '学習の進捗をすべて消します。よろしいですか？';

// Runs `body(data, start)` with a fresh data folder, removed afterwards; `start(name, run)`
// opens the application on it, runs `run(driver)` and closes it again.
async function withData(body) {
  const data = mkdtempSync(path.join(tmpdir(), 'tesmel-e2e-tabs-'));
  const start = (name, run) => runOn(data, name, run);
  try {
    await body(data, start);
  } finally {
    rmSync(data, { recursive: true, force: true });
  }
}

const find = (driver, css) => driver.wait(until.elementLocated(By.css(css)), 10000);
const clickTab = async (driver, label) => (await driver.findElement(By.xpath(`//button[@role="tab"][.="${label}"]`))).click();
const button = (driver, label) =>
  driver.wait(until.elementLocated(By.xpath(`//button[normalize-space(.)="${label}"]`)), 10000);
const textOf = async (driver, css) => (await find(driver, css)).getText();
// The text of the first match as the page holds it, parts joined without the layout's gaps.
const content = (driver, css) => driver.executeScript('return document.querySelector(arguments[0])?.textContent ?? null', css);
const waitForText = (driver, css, expected) => driver.wait(async () => {
  const found = await driver.findElements(By.css(css));
  return found.length > 0 && (await found[0].getText()) === expected;
}, 10000, `${css} never read "${expected}"`);
const call = async (driver, command, args = {}) => {
  const reply = await invoke(driver, command, args);
  assert.ok(reply.ok, `${command}: ${reply.error}`);
  return reply.value;
};
const checked = (driver, label) => driver.executeScript(
  `return [...document.querySelectorAll('.check-method label')].find((l) => l.textContent.trim() === arguments[0])
     .querySelector('input').checked`, label);
const radio = (driver, label) => driver.findElement(By.xpath(`//label[normalize-space(.)="${label}"]/input`));

function today() {
  const day = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${day.getFullYear()}-${two(day.getMonth() + 1)}-${two(day.getDate())}`;
}

// The figures that the record and the level list show for Lv.03.
async function levelThreeFigures(driver) {
  await clickTab(driver, 'レベル');
  const row = await find(driver, '.level-row[data-level="3"]');
  const levelRow = await content(driver, '.level-row[data-level="3"]');
  const meter = await row.findElement(By.css('[role="meter"]')).getAttribute('aria-valuenow');
  await clickTab(driver, '記録');
  await find(driver, '.stats[data-loaded="yes"]');
  const studied = await textOf(driver, '.tile:first-child .tile-value');
  const lastBar = await driver.executeScript(`
    const column = [...document.querySelectorAll('.bar-chart')][0].lastElementChild;
    return [column.title, column.firstElementChild.style.height];`);
  const statsRow = await content(driver, '.stats-level[data-level="3"]');
  return { levelRow, meter, studied, lastBar, statsRow };
}

describe('the levels, stats and settings tabs', () => {
  test('browses Lv.03, opens a word and comes back to the list of levels', () => withData(async (data, start) => {
    await start('browse a level', async (driver) => {
      await clickTab(driver, 'レベル');
      // The levels arrive after the tab is drawn.
      const rows = await driver.wait(until.elementsLocated(By.css('.level-row')), 10000);
      assert.equal(rows.length, 12);
      assert.match(await content(driver, '.level-row[data-level="3"]'), /^Lv\.03[\d,]+ 語0 語 学習済み$/);
      await rows[2].click();
      assert.equal(await textOf(driver, 'h1'), 'Lv.03');
      const first = await find(driver, '.word-row');
      const id = await first.getAttribute('data-word');
      await first.click();
      await find(driver, `.word-card[data-word="${id}"]`);
      await (await button(driver, '← 戻る')).click();
      await waitForText(driver, 'h1', 'レベル');
      assert.equal(await textOf(driver, '[role="tab"][aria-selected="true"]'), 'レベル');
    });
  }));

  test('two words graded in a session show in the level meter, the tiles, the last bar and the level row',
    () => withData(async (data, start) => {
      await start('record after a session', async (driver) => {
        const before = await levelThreeFigures(driver);
        assert.equal(before.meter, '0');
        assert.equal(before.studied, '0');
        assert.deepEqual(before.lastBar, [`${today()}: 0 語`, '2px']);
        assert.match(before.statsRow, /^Lv\.030 \/ \d+$/);
        assert.ok(await driver.findElement(By.css('.empty-record img')));

        await clickTab(driver, '今日');
        await (await find(driver, 'button.start')).click();
        await find(driver, '.session .headword');
        for (let graded = 0; graded < 2; graded += 1) {
          const word = await textOf(driver, '.session .headword');
          // Keys right after a card is shown are held back as accidental; wait that out.
          await sleep(350);
          await driver.actions().sendKeys(' ').perform();
          await find(driver, '.grade-buttons');
          await sleep(350);
          await driver.actions().sendKeys('3').perform();
          await driver.wait(async () => (await textOf(driver, '.session .headword')) !== word, 5000, 'not graded');
        }
        await (await button(driver, '← やめる')).click();

        const after = await levelThreeFigures(driver);
        assert.equal(after.meter, '2');
        assert.match(after.levelRow, /2 語 学習済み$/);
        assert.equal(after.studied, '2');
        assert.deepEqual(after.lastBar, [`${today()}: 2 語`, '110px']);
        assert.match(after.statsRow, /^Lv\.032 \/ \d+$/);
        assert.equal((await driver.findElements(By.css('.empty-record'))).length, 0);
      });
    }));

  test('the speech rate moves to both ends by keys and is kept after a restart', () => withData(async (data, start) => {
    await start('rate slider', async (driver) => {
      await clickTab(driver, '設定');
      const slider = await find(driver, '.rate-slider');
      assert.equal(await textOf(driver, '.rate-text'), '速さ: 0.42');
      await slider.sendKeys(Key.HOME);
      await waitForText(driver, '.rate-text', '速さ: 0.30');
      await slider.sendKeys(Key.ARROW_RIGHT);
      await waitForText(driver, '.rate-text', '速さ: 0.31');
      await slider.sendKeys(Key.END);
      await waitForText(driver, '.rate-text', '速さ: 0.60');
      await driver.wait(async () => (await call(driver, 'settings_current')).speechRate === 0.6, 5000);
    });
    await start('rate after restart', async (driver) => {
      assert.equal((await call(driver, 'settings_load')).speechRate, 0.6);
      await clickTab(driver, '設定');
      assert.equal(await textOf(driver, '.rate-text'), '速さ: 0.60');
    });
  }));

  test('the check method is switched on and off and kept after each restart', () => withData(async (data, start) => {
    for (const [choice, other] of [['4択で確かめる', '自己採点'], ['自己採点', '4択で確かめる']]) {
      await start(`check method ${choice}`, async (driver) => {
        await clickTab(driver, '設定');
        await (await radio(driver, choice)).click();
        assert.equal(await checked(driver, choice), true);
        assert.equal(await checked(driver, other), false);
        await driver.wait(async () => (await call(driver, 'settings_current')).quizEnabled === (choice === '4択で確かめる'), 5000);
      });
      await start(`check method ${choice} after restart`, async (driver) => {
        await clickTab(driver, '設定');
        await find(driver, '.check-method');
        assert.equal(await checked(driver, choice), true);
      });
    }
  }));

  test('a setting that cannot be written shows the banner and the stored value again', () => withData(async (data, start) => {
    await start('failed setting', async (driver) => {
      await clickTab(driver, '設定');
      await find(driver, '.check-method');
      const lock = await holdLock(path.join(data, 'tesmel', 'progress.sqlite3'));
      try {
        await (await radio(driver, '4択で確かめる')).click();
        assert.equal(await checked(driver, '4択で確かめる'), true, 'the choice shows at once');
        // The store gives up after its five-second wait for the lock.
        const banner = await driver.wait(until.elementLocated(By.css('[role="alert"]')), 15000);
        assert.equal(await banner.findElement(By.css('.message')).getText(), SAVE_FAILED);
        await driver.wait(async () => (await checked(driver, '自己採点')) === true, 5000, 'the stored choice is not shown');
      } finally {
        await lock.release();
      }
      assert.equal((await call(driver, 'settings_load')).quizEnabled, false);
    });
  }));

  test('declining the reset changes nothing; accepting it empties the record', () => withData(async (data, start) => {
    await start('reset dialog', async (driver) => {
      const state = { wordID: 'go', stability: 2.3, difficulty: 2.1, ease: 2.5, interval: 2, reps: 1, lapses: 0,
        lastReview: today(), nextReview: '2099-01-01', recent: [3], updatedAt: 1797400000 };
      await call(driver, 'review_graded', { state });
      await call(driver, 'settings_set', { key: 'speechRate', value: 0.55 });
      await clickTab(driver, '設定');
      const reset = async () => (await button(driver, '学習の進捗をリセット')).click();
      for (const decline of [Key.ESCAPE, Key.ENTER]) {
        await reset();
        const dialog = await find(driver, '[role="alertdialog"]');
        assert.equal(await dialog.findElement(By.css('.dialog-question')).getText(), RESET_QUESTION);
        assert.equal(await driver.executeScript('return document.activeElement.textContent'), 'キャンセル');
        // Tab stays inside the dialog.
        await driver.actions().sendKeys(Key.TAB, Key.TAB).perform();
        assert.equal(await driver.executeScript('return document.activeElement.textContent'), 'キャンセル');
        await driver.actions().sendKeys(decline).perform();
        await driver.wait(async () => (await driver.findElements(By.css('[role="alertdialog"]'))).length === 0, 3000);
        assert.equal((await call(driver, 'shell_states')).length, 1);
      }
      await reset();
      await (await button(driver, 'リセットする')).click();
      await driver.wait(async () => (await call(driver, 'shell_states')).length === 0, 5000);
      await clickTab(driver, '記録');
      await find(driver, '.empty-record');
      assert.equal(await textOf(driver, '.tile:first-child .tile-value'), '0');
      assert.equal((await call(driver, 'settings_load')).speechRate, 0.55);
    });
  }));

  test('the about rows and the dictionary sources show the shipped NOTICE', () => withData(async (data, start) => {
    await start('data sources', async (driver) => {
      await clickTab(driver, '設定');
      await driver.wait(async () => (await driver.findElements(By.css('.about-row'))).length === 3, 5000);
      await driver.wait(async () => (await content(driver, '.about-row:nth-child(2)')) === 'レベルLv.01 〜 Lv.12', 5000);
      assert.match(await content(driver, '.about-row:first-child'), /^収録語数\d{1,2},\d{3} 語$/);
      assert.match(await content(driver, '.about-row:nth-child(3)'), /^バージョン.+（デスクトップ版）$/);
      assert.match(await content(driver, '.sync-row'), /^端末間の同期(オン|オフ|準備中)$/);
      await (await find(driver, '.about-link')).click();
      const shown = await driver.wait(async () => driver.executeScript(
        'return document.querySelector(".notice-text")?.textContent ?? null'), 10000);
      assert.equal(shown, readFileSync(path.join(ROOT, 'data/NOTICE'), 'utf8'));
      await (await button(driver, '← 戻る')).click();
      assert.equal(await textOf(driver, '[role="tab"][aria-selected="true"]'), '設定');
    });
  }));
});
