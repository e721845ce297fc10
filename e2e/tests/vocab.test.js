// The vocabulary size in the real window: a measurement by keyboard only, its result, the
// card and the detail with its trend; one record per day; quitting saves nothing; a refused
// write is shown and changes nothing; a restart keeps the records; a measurement across
// midnight. The engine's clock is a file (TESMEL_AUTOMATION_CLOCK_FILE, automation only).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { By, until } from 'selenium-webdriver';
import { call, press, runOn, tempFolder } from '../lib/app.js';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const GUARD_MS = 350;  // past the screens' 300 ms input guard

// A data folder and a clock file of its own; `start(name, run)` opens the application on
// them, runs `run(driver)` and closes it again.
function withData() {
  const data = tempFolder('tesmel-e2e-vocab-');
  const clock = path.join(data, 'clock');
  const store = path.join(data, 'tesmel', 'progress.sqlite3');
  const setClock = (date) => writeFileSync(clock, String(date.getTime()));
  const start = async (name, run) => {
    process.env.TESMEL_AUTOMATION_CLOCK_FILE = clock;
    try {
      await runOn(data, name, run);
    } finally {
      delete process.env.TESMEL_AUTOMATION_CLOCK_FILE;
    }
  };
  const sql = (statement) => execFileSync('sqlite3', ['-json', store, statement], { encoding: 'utf8' });
  return { start, setClock, sql };
}

const two = (n) => String(n).padStart(2, '0');
const keyOf = (date) => `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
const labelOf = (date) => `${date.getFullYear()}年${date.getMonth() + 1}月${date.getDate()}日`;

const find = (driver, css) => driver.wait(until.elementLocated(By.css(css)), 15000);
const button = (driver, label) =>
  driver.wait(until.elementLocated(By.xpath(`//button[normalize-space(.)="${label}"]`)), 15000);
const content = (driver, css) => driver.executeScript('return document.querySelector(arguments[0])?.textContent ?? null', css);
const openStats = async (driver) => {
  await (await driver.findElement(By.xpath('//button[@role="tab"][.="記録"]'))).click();
  return find(driver, '.vocab-card[aria-busy="false"]');
};

// Opens the measurement from the card and answers every question by keyboard: Enter on the
// focused start button, then a digit per question (1 to 4, or 0 for don't know).
async function measureByKeyboard(driver, label = '語彙サイズを測る', { beforeLast } = {}) {
  await (await driver.wait(until.elementIsEnabled(await button(driver, label)), 15000)).click();
  const line = await find(driver, '.vocab-plan-line');
  await driver.wait(async () => /問出します/.test(await line.getText()), 15000, 'the plan never came');
  const total = Number((await line.getText()).match(/やさしい順に(\d+)問/)[1]);
  assert.ok(total > 0 && total <= 36, `${total} questions`);
  await sleep(GUARD_MS);
  await press(driver, '\uE007');  // Enter
  for (let i = 0; i < total; i++) {
    await driver.wait(async () => (await content(driver, '.session-header .count')) === `${i + 1} / ${total}`, 10000,
      `question ${i + 1} never showed`);
    if (i === total - 1 && beforeLast) await beforeLast();
    await sleep(GUARD_MS);
    await press(driver, ['1', '2', '0', '3'][i % 4]);
  }
  return find(driver, '.vocab-measure-screen[data-phase="result"]:not([data-saved="saving"])');
}

const closeResult = async (driver) => {
  await sleep(GUARD_MS);
  await (await button(driver, '閉じる')).click();
  await find(driver, '.tab-frame');
};

describe('the vocabulary size', () => {
  test('measure by keyboard, see the card and the detail, measure again, restart', async () => {
    const { start, setClock, sql } = withData();
    const day = new Date(2026, 9, 6, 10, 0, 0);
    setClock(day);
    let first;
    await start('vocab measure', async (driver) => {
      // A few studied words, which the measurement must leave exactly as they are.
      for (const wordID of ['go', 'time', 'make']) {
        const state = await call(driver, 'review_state_for', { wordID });
        await call(driver, 'review_graded', { state: { ...state, reps: 1, stability: 5, difficulty: 5,
          lastReview: keyOf(day), nextReview: keyOf(new Date(2026, 9, 11)) } });
      }
      await driver.wait(() => sql('SELECT count(*) AS n FROM states').includes('"n":3'), 10000);
      const statesBefore = sql('SELECT * FROM states ORDER BY wordID');

      await openStats(driver);
      assert.equal((await driver.findElement(By.css('.vocab-card')).getAttribute('data-kind')), 'before');

      const result = await measureByKeyboard(driver);
      assert.equal(await result.getAttribute('data-saved'), 'saved');
      assert.match(await content(driver, '.vocab-estimate'), /^(約[\d,]+語|10語未満)$/);
      assert.equal((await driver.findElements(By.css('.vocab-bar'))).length, 12);
      assert.equal((await driver.findElements(By.css('.error-line'))).length, 0);
      await closeResult(driver);

      // The card shows the estimate and the day; the detail has no trend with one record.
      await find(driver, '.vocab-card[data-kind="measured"] .vocab-estimate');
      assert.match(await content(driver, '.vocab-card'), new RegExp(`最後に測った日: ${labelOf(day)}`));
      first = (await call(driver, 'vocab_overview')).records;
      assert.equal(first.length, 1);
      assert.equal(first[0].day, keyOf(day));
      await (await find(driver, '.vocab-open')).click();
      await find(driver, '.vocab-detail .vocab-estimate');
      assert.equal((await driver.findElements(By.css('.vocab-trend'))).length, 0);
      await (await button(driver, '← 戻る')).click();

      // A second measurement the same day replaces the first.
      await openStats(driver);
      await measureByKeyboard(driver, 'もう一度測る');
      await closeResult(driver);
      const second = (await call(driver, 'vocab_overview')).records;
      assert.equal(second.length, 1);
      assert.equal(second[0].day, keyOf(day));

      // Quitting midway saves nothing.
      await openStats(driver);
      await (await driver.wait(until.elementIsEnabled(await button(driver, 'もう一度測る')), 15000)).click();
      await find(driver, '.vocab-plan-line');
      await sleep(GUARD_MS);
      await press(driver, '\uE007');
      await find(driver, '.question-front');
      await sleep(GUARD_MS);
      await press(driver, '1');
      await (await button(driver, '← やめる')).click();
      await find(driver, '.tab-frame');
      assert.deepEqual((await call(driver, 'vocab_overview')).records, second);

      // No answer reached the review states.
      assert.equal(sql('SELECT * FROM states ORDER BY wordID'), statesBefore);
      first = second;
    });

    // A restart reads the record back, and a later day draws the trend.
    setClock(new Date(2026, 9, 16, 10, 0, 0));
    await start('vocab restart', async (driver) => {
      await openStats(driver);
      assert.match(await content(driver, '.vocab-card'), new RegExp(`最後に測った日: ${labelOf(day)}`));
      assert.deepEqual((await call(driver, 'vocab_overview')).records, first);
      await measureByKeyboard(driver, 'もう一度測る');
      await closeResult(driver);
      await openStats(driver);
      await (await find(driver, '.vocab-open')).click();
      const plot = await find(driver, '.vocab-trend-plot');
      assert.match(await plot.getAttribute('aria-label'), /^これまでの測定: 2026年10月6日 .+、2026年10月16日 .+$/);
      const dots = await driver.findElements(By.css('.vocab-trend-dot'));
      assert.equal(dots.length, 2);
      assert.equal(await dots[0].getCssValue('left'), '0px');
      assert.equal(await content(driver, '.vocab-trend-days'), '2026年10月6日2026年10月16日');
    });
  });

  test('a refused write is shown on the result and the card keeps the previous record', async () => {
    const { start, setClock, sql } = withData();
    setClock(new Date(2026, 9, 6, 10, 0, 0));
    await start('vocab refused', async (driver) => {
      await openStats(driver);
      await measureByKeyboard(driver);
      await closeResult(driver);
      const before = (await call(driver, 'vocab_overview')).records;
      setClock(new Date(2026, 9, 7, 10, 0, 0));
      sql(`CREATE TRIGGER refuse_records BEFORE INSERT ON meta WHEN NEW.key = 'vocabSizeRecords'
           BEGIN SELECT RAISE(ABORT, 'refused'); END`);
      try {
        await openStats(driver);
        const result = await measureByKeyboard(driver, 'もう一度測る');
        assert.equal(await result.getAttribute('data-saved'), 'failed');
        assert.equal(await content(driver, '.error-line'), '測定の記録を保存できませんでした。');
        await find(driver, '.vocab-result .vocab-estimate');
        await closeResult(driver);
        assert.deepEqual((await call(driver, 'vocab_overview')).records, before);
        assert.match(await content(driver, '.vocab-card'), /最後に測った日: 2026年10月6日/);
      } finally {
        sql('DROP TRIGGER refuse_records');
      }
    });
  });

  test('focus counts a new day; a measurement across midnight records the day it began', async () => {
    const { start, setClock } = withData();
    setClock(new Date(2026, 11, 30, 23, 59, 0));
    await start('vocab midnight', async (driver) => {
      await openStats(driver);
      await find(driver, '.vocab-card[data-day="2026-12-30"]');
      // The window left open over midnight: looking at it again counts the new day.
      setClock(new Date(2026, 11, 31, 23, 59, 0));
      await driver.executeScript('window.dispatchEvent(new Event("focus"))');
      await find(driver, '.vocab-card[data-day="2026-12-31"]');
      // The plan is made before midnight; the last answer comes after it.
      await measureByKeyboard(driver, '語彙サイズを測る', { beforeLast: () => setClock(new Date(2027, 0, 1, 0, 0, 30)) });
      await closeResult(driver);
      await find(driver, '.vocab-card[data-day="2027-01-01"]');
      const overview = await call(driver, 'vocab_overview');
      assert.equal(overview.records.length, 1);
      assert.equal(overview.records[0].day, '2026-12-31');
      assert.match(await content(driver, '.vocab-card'), /最後に測った日: 2026年12月31日/);
      // A change of visibility counts the new day too.
      setClock(new Date(2027, 0, 2, 9, 0, 0));
      await driver.executeScript('document.dispatchEvent(new Event("visibilitychange"))');
      await find(driver, '.vocab-card[data-day="2027-01-02"]');
    });
  });
});
