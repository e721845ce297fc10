// The application shell in the real window: start-up, tabs, the save-error banner, the
// progress reset, the desktop's appearance and speech. Each case starts the application
// on a data folder of its own.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { By, until } from 'selenium-webdriver';
import { holdLock, startApp, stopApp, tempFolder, withScreenshotOnFailure, invoke, waitUntilReady } from '../lib/app.js';

const ARTIFACTS = path.join(path.dirname(fileURLToPath(import.meta.url)), '../artifacts');
const LOADING = '辞書を読み込んでいます…';
const GRADE_FAILED = '採点を保存できませんでした。';

// Starts the application with a fresh data folder; returns the app and its progress file.
async function startWithOwnData() {
  const data = tempFolder('tesmel-e2e-data-');
  process.env.XDG_DATA_HOME = data;
  const app = await startApp();
  return { app, progress: path.join(data, 'tesmel', 'progress.sqlite3') };
}

async function withApp(name, body, { data } = {}) {
  const started = data ?? await startWithOwnData();
  try {
    await withScreenshotOnFailure(started.app.driver, name, () => body(started.app.driver, started.progress));
  } finally {
    await stopApp(started.app);
  }
}

const tabs = (driver) => driver.wait(until.elementLocated(By.css('[role="tablist"]')), 10000);
const clickTab = async (driver, label) => (await driver.findElement(By.xpath(`//button[@role="tab"][.="${label}"]`))).click();
const selectedTab = async (driver) => (await driver.findElement(By.css('[role="tab"][aria-selected="true"]'))).getText();
const bodyColour = (driver) => driver.executeScript('return getComputedStyle(document.body).backgroundColor');

const gradedState = (wordID) => ({
  wordID, stability: 2.3065, difficulty: 2.11810397, ease: 2.5, interval: 2, reps: 1, lapses: 0,
  lastReview: '2026-12-16', nextReview: '2026-12-18', recent: [3], updatedAt: 1797400000,
});

describe('the shell', () => {
  test('shows only the loading line until the dictionary and the progress are in', async () => {
    const data = tempFolder('tesmel-e2e-data-');
    process.env.XDG_DATA_HOME = data;
    // Another process holds the progress file, so the engine waits for it.
    const lock = await holdLock(path.join(data, 'tesmel', 'progress.sqlite3'), true);
    let released = false;
    const app = await startApp();
    try {
      await withApp('loading line', async (driver) => {
        await driver.wait(async () => (await driver.findElement(By.id('root')).getText()) === LOADING, 2000);
        assert.equal((await invoke(driver, 'app_status', {})).value.state, 'loading');
        assert.equal((await driver.findElements(By.css('[role="tab"]'))).length, 0);
        await lock.release();
        released = true;
        await tabs(driver);
        assert.equal(await selectedTab(driver), '今日');
      }, { data: { app, progress: '' } });
    } finally {
      if (!released) await lock.release();
    }
  });

  test('switches tabs and returns from a full-window route to the same tab', async () => {
    await withApp('tabs', async (driver) => {
      await tabs(driver);
      const labels = await Promise.all((await driver.findElements(By.css('[role="tab"]'))).map((t) => t.getText()));
      assert.deepEqual(labels, ['今日', 'レベル', '記録', '設定']);
      assert.equal(await selectedTab(driver), '今日');
      for (const label of ['レベル', '記録', '設定']) {
        await clickTab(driver, label);
        assert.equal(await selectedTab(driver), label);
        assert.equal(await driver.findElement(By.css('h1')).getText(), label);
      }
      await driver.wait(until.elementLocated(By.css('button.sync-row')), 5000).click();
      assert.equal((await driver.findElements(By.css('[role="tab"]'))).length, 0);
      await driver.wait(until.elementLocated(By.xpath('//h1[.="端末間の同期"]')), 5000);
      assert.equal((await driver.findElements(By.css('h1'))).length, 1);
      await driver.findElement(By.xpath('//button[.="← 設定"]')).click();
      assert.equal(await selectedTab(driver), '設定');
    });
  });

  test('shows a grade that cannot be written as unsaved until a retry writes it', async () => {
    await withApp('save error', async (driver, progress) => {
      await waitUntilReady(driver);
      await tabs(driver);
      const lock = await holdLock(progress, false);
      let released = false;
      try {
        const reply = await invoke(driver, 'review_graded', { state: gradedState('light') });
        assert.deepEqual(reply, { ok: true, value: null }, 'the grade is taken at once');
        // The store gives up after its five-second wait for the lock.
        const banner = await driver.wait(until.elementLocated(By.css('.save-status[role="alert"]')), 15000);
        const text = await banner.findElement(By.css('.message')).getText();
        assert.ok(text.startsWith(GRADE_FAILED), text);
        assert.ok(text.includes('未保存の採点が 1 件'), text);
        await lock.release();
        released = true;
        // 再試行, unless the timer's own retry has written it in the meantime.
        await driver.executeScript('document.querySelector(".save-status button")?.click()');
        await driver.wait(async () => (await driver.findElements(By.css('.save-status'))).length === 0, 10000,
          'the banner stayed after the grade was written');
      } finally {
        if (!released) await lock.release();
      }
      // The grade stays in the shell's table for this run.
      assert.equal((await invoke(driver, 'review_has_studied', { wordID: 'light' })).value, true);
    });
  });

  test('resets progress only when confirmed, keeping the speech rate and the level', async () => {
    await withApp('reset', async (driver) => {
      await waitUntilReady(driver);
      await tabs(driver);
      for (const [key, value] of [['speechRate', 0.55], ['selectedLevel', 5]]) {
        assert.equal((await invoke(driver, 'settings_set', { key, value })).ok, true);
      }
      await invoke(driver, 'review_graded', { state: gradedState('go') });
      await clickTab(driver, '設定');
      const reset = () => driver.findElement(By.xpath('//button[.="学習の進捗をリセット"]')).click();

      await reset();
      const dialog = await driver.wait(until.elementLocated(By.css('[role="alertdialog"]')), 5000);
      assert.equal(await dialog.findElement(By.css('.dialog-question')).getText(), '学習の進捗をすべて消します。よろしいですか？');
      await dialog.findElement(By.xpath('.//button[.="キャンセル"]')).click();
      assert.equal((await invoke(driver, 'shell_states', {})).value.length, 1);

      await reset();
      await driver.wait(until.elementLocated(By.xpath('//button[.="リセットする"]')), 5000).click();
      await driver.wait(async () => (await invoke(driver, 'shell_states', {})).value.length === 0, 5000);
      assert.equal((await invoke(driver, 'review_has_studied', { wordID: 'go' })).value, false);
      const settings = (await invoke(driver, 'settings_load', {})).value;
      assert.equal(settings.speechRate, 0.55);
      assert.equal(settings.selectedLevel, 5);
    });
  });

  test('recolours the open screen at once when the desktop turns dark, keeping its state', async () => {
    const gsettings = (...args) => promisify(execFile)('gsettings', args);
    await gsettings('set', 'org.gnome.desktop.interface', 'color-scheme', 'default');
    await withApp('appearance', async (driver) => {
      await tabs(driver);
      await clickTab(driver, '記録');
      assert.equal(await bodyColour(driver), 'rgb(251, 251, 253)');
      mkdirSync(ARTIFACTS, { recursive: true });
      writeFileSync(path.join(ARTIFACTS, 'appearance-light.png'), await driver.takeScreenshot(), 'base64');
      try {
        await gsettings('set', 'org.gnome.desktop.interface', 'color-scheme', 'prefer-dark');
        await driver.wait(async () => (await bodyColour(driver)) === 'rgb(23, 23, 27)', 3000, 'not recoloured');
        assert.equal(await driver.executeScript('return matchMedia("(prefers-color-scheme: dark)").matches'), true);
        assert.equal(await selectedTab(driver), '記録');
        writeFileSync(path.join(ARTIFACTS, 'appearance-dark.png'), await driver.takeScreenshot(), 'base64');
      } finally {
        await gsettings('set', 'org.gnome.desktop.interface', 'color-scheme', 'default');
      }
      await driver.wait(async () => (await bodyColour(driver)) === 'rgb(251, 251, 253)', 3000, 'not light again');
    });
  });

  test('plays a recorded word from its recording and sends a phrase to the synthesizer', async () => {
    await withApp('speech', async (driver) => {
      await tabs(driver);
      const speakAndWait = (text, line) => driver.wait(async () => driver.executeScript(
        'return window.tesmelSpeech.log.includes(arguments[0])', line), 10000, `no "${line}"`);
      await driver.executeScript('window.tesmelSpeech.speak("light")');
      await speakAndWait('light', '[speaker] 同梱の音声で鳴らした: ./pron/pron_light.mp3');
      await driver.executeScript('window.tesmelSpeech.speak("light bulb")');
      await speakAndWait('light bulb', '[speaker] 端末内蔵の声で鳴らした: light bulb');
      const log = await driver.executeScript('return window.tesmelSpeech.log.slice()');
      assert.deepEqual(log, ['[speaker] 同梱の音声で鳴らした: ./pron/pron_light.mp3',
                             '[speaker] 端末内蔵の声で鳴らした: light bulb']);
    });
  });
});
