// Question cards in small and large windows: every control of a meaning question's front
// and of its back's bar is on screen without scrolling, from the 640 × 520 minimum up.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { By, until } from 'selenium-webdriver';
import { invoke, startApp, stopApp, waitUntilReady, withScreenshotOnFailure } from '../lib/app.js';

const SIZES = [[640, 520], [800, 560], [1920, 1200]];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function dayKey(offset) {
  const day = new Date();
  day.setDate(day.getDate() + offset);
  const two = (n) => String(n).padStart(2, '0');
  return `${day.getFullYear()}-${two(day.getMonth() + 1)}-${two(day.getDate())}`;
}

// A word learnt a week ago and due yesterday: reviewed with a meaning question.
const learnt = (wordID) => ({
  wordID, stability: 5, difficulty: 5, ease: 2.5, interval: 5, reps: 2, lapses: 0, lastReview: dayKey(-6),
  nextReview: dayKey(-1), recent: [3], updatedAt: 1_700_000_000,
});

// The controls in `css` that lie outside the window or below the visible part of their
// scrolling card, with their text and box.
const hiddenControls = (driver, css) => driver.executeScript(`
  const out = [];
  for (const control of document.querySelectorAll(arguments[0])) {
    const box = control.getBoundingClientRect();
    const area = control.closest('.card-area')?.getBoundingClientRect();
    const bottom = Math.min(innerHeight, area ? area.bottom : innerHeight);
    if (box.top < 0 || box.bottom > bottom + 0.5 || box.right > innerWidth + 0.5) {
      out.push(control.textContent + ' ' + JSON.stringify([box.top, box.bottom, bottom]));
    }
  }
  return out;`, css);

test('every control of a question card is visible without scrolling at 640×520, 800×560 and 1920×1200', async () => {
  const data = mkdtempSync(path.join(tmpdir(), 'tesmel-e2e-compact-'));
  process.env.XDG_DATA_HOME = data;
  const app = await startApp();
  const { driver } = app;
  try {
    await withScreenshotOnFailure(driver, 'compact layout', async () => {
      await waitUntilReady(driver);
      for (const word of ['call', 'make', 'take']) {
        assert.ok((await invoke(driver, 'review_graded', { state: learnt(word) })).ok);
      }
      for (const command of ['quiz_enabled_set', 'quiz_index_prepare']) {
        const args = command === 'quiz_enabled_set' ? { enabled: true } : {};
        assert.ok((await invoke(driver, command, args)).ok);
      }
      await driver.navigate().refresh();
      await waitUntilReady(driver);
      await driver.wait(until.elementLocated(By.css('button.start')), 10000).click();
      for (const [width, height] of SIZES) {
        await driver.manage().window().setRect({ width, height });
        await driver.wait(async () => (await driver.executeScript('return [innerWidth, innerHeight]')).join() === `${width},${height}`,
          5000, `the window did not become ${width}×${height}`);
        await driver.wait(until.elementLocated(By.css('.question-front[data-form="meaning"]')), 5000);
        assert.equal((await driver.findElements(By.css('.question-front .option'))).length, 4);
        assert.deepEqual(await hiddenControls(driver, '.session-header button, .question-front button'), [],
          `front at ${width}×${height}`);
        const word = await driver.executeScript('return document.querySelector(".session .headword").textContent');
        await sleep(350);
        // A wrong or right answer: either way the back's bar must fit.
        await driver.findElement(By.css('.question-front .option')).click();
        await driver.wait(until.elementLocated(By.css('.next-bar')), 5000);
        assert.deepEqual(await hiddenControls(driver, '.session-header button, .next-bar button'), [],
          `back at ${width}×${height}`);
        const bar = await driver.executeScript('return document.querySelector(".next-bar").getBoundingClientRect().height');
        assert.ok(bar <= height * 0.3, `the bar under the back takes ${bar} of ${height} pixels`);
        await sleep(350);
        await driver.findElement(By.css('.next-bar button.next')).click();
        await driver.wait(async () => (await driver.executeScript(
          'return document.querySelector(".session .headword")?.textContent')) !== word, 5000, 'not graded');
      }
    });
  } finally {
    await stopApp(app);
    rmSync(data, { recursive: true, force: true });
  }
});
