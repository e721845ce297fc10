// The driver of bench/vocab-latency.sh. A first start lists the dictionary's words; 12,000
// review states (one in twelve never studied, so that a measurement has words to ask) and
// 60 measurements on 60 days are then written straight into the progress file; a second
// start measures.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { By } from '../e2e/node_modules/selenium-webdriver/index.js';
import { startApp, stopApp, waitUntilReady } from '../e2e/lib/app.js';
import { call, dayKey, quote, timed, writeStates } from './window-bench.mjs';

const runs = Number(process.argv[2] || 20);
const measurements = Number(process.argv[3] || 2);
const STATES = 12000;
const RECORDS = 60;
const data = mkdtempSync(path.join(tmpdir(), 'tesmel-bench-vocab-'));
process.env.XDG_DATA_HOME = data;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
const summary = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `n=${sorted.length} p50 ${percentile(sorted, 50).toFixed(1)} ms, p99 ${percentile(sorted, 99).toFixed(1)} ms, ` +
    `min ${sorted[0].toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms`;
};

// A stored measurement in the records' own text form.
function record(day, i) {
  const levels = Array.from({ length: 12 }, () => ({ asked: 3, correct: i % 4, wrong: 0 }));
  const estimate = 3000 + i * 10;
  return `{"day":"${day}","seed":${i},"levels":${JSON.stringify(levels)},"unlearned":[${new Array(12).fill(80)}],` +
    `"measurable":[${new Array(12).fill(true)}],"learned":${100_000_000 + i},"estimate":${estimate},` +
    `"low":${estimate - 1000},"high":${estimate + 1000},"dictSize":12000}`;
}

let app;
try {
  const records = `[${Array.from({ length: RECORDS }, (_, i) => record(dayKey(-1 - i), i)).join(',')}]`;
  await writeStates(data, STATES, {
    repsOf: (i) => (i % 12 === 0 ? 0 : 2),
    moreSql: `INSERT OR REPLACE INTO meta (key, kind, value) VALUES ('vocabSizeRecords', 3, ${quote(records)});\n`,
  });

  app = await startApp();
  const { driver } = app;
  await waitUntilReady(driver);
  await driver.wait(() => driver.executeScript('return !!document.querySelector(".tab-frame[data-settings=\\"read\\"]")'), 10000);
  const status = await call(driver, 'app_status');
  const tab = (label) => `.tab-bar button:nth-child(${['今日', 'レベル', '記録', '設定'].indexOf(label) + 1})`;
  const cardShown = 'return !!document.querySelector(".vocab-card[data-kind=\\"measured\\"] .vocab-estimate")';
  const opens = [];
  for (let run = 0; run <= runs; run++) {
    await driver.findElement(By.css(tab('今日'))).click();
    await driver.wait(() => driver.executeScript('return !!document.querySelector(".today")'), 10000);
    opens.push(await timed(driver, tab('記録'), cardShown, () => driver.findElement(By.css(tab('記録'))).click()));
  }
  const overview = await call(driver, 'vocab_overview');

  const presses = [];
  let asked = 0;
  for (let m = 0; m < measurements; m++) {
    await driver.wait(() => driver.executeScript(
      'return !!document.querySelector(".vocab-card[aria-busy=\\"false\\"] .vocab-measure:not([disabled])")'), 30000);
    await driver.findElement(By.css('.vocab-measure')).click();
    await driver.wait(() => driver.executeScript(
      'return /問出します/.test(document.querySelector(".vocab-plan-line")?.textContent ?? "")'), 30000);
    asked = Number((await driver.findElement(By.css('.vocab-plan-line')).getText()).match(/(\d+)問/)[1]);
    await sleep(350);
    await driver.findElement(By.css('.vocab-intro .primary')).click();
    for (let i = 0; i < asked; i++) {
      const next = i + 1 < asked
        ? `return document.querySelector(".session-header .count")?.textContent === "${i + 2} / ${asked}"`
        : 'return !!document.querySelector(".vocab-measure-screen[data-phase=\\"result\\"]")';
      await driver.wait(() => driver.executeScript(
        `return document.querySelector(".session-header .count")?.textContent === "${i + 1} / ${asked}"`), 10000);
      await sleep(350);
      const ms = await timed(driver, null, next, () => driver.actions().sendKeys(String(i % 5)).perform());
      if (i + 1 < asked) presses.push(ms);
    }
    await driver.wait(() => driver.executeScript(
      'return document.querySelector(".vocab-measure-screen")?.dataset.saved === "saved"'), 10000);
    await sleep(350);
    await driver.findElement(By.xpath('//button[.="閉じる"]')).click();
    await driver.wait(() => driver.executeScript('return !!document.querySelector(".tab-frame")'), 10000);
  }
  console.log(`words in the dictionary: ${status.words}; review states: ${status.states}; ` +
    `records: ${overview.records.length}; questions per measurement: ${asked}`);
  console.log(`click on 記録 -> card with the estimate, first opening: ${opens[0].toFixed(1)} ms`);
  console.log(`click on 記録 -> card with the estimate, later openings: ${summary(opens.slice(1))}`);
  console.log(`key press -> next question painted:                   ${summary(presses)}`);
} finally {
  if (app) await stopApp(app);
  rmSync(data, { recursive: true, force: true });
}
