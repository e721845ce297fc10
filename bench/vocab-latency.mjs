// The driver of bench/vocab-latency.sh. A first start lists the dictionary's words; 12,000
// review states (one in twelve never studied, so that a measurement has words to ask) and
// 60 measurements on 60 days are then written straight into the progress file; a second
// start measures.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { By } from '../e2e/node_modules/selenium-webdriver/index.js';
import { invoke, startApp, stopApp, waitUntilReady } from '../e2e/lib/app.js';

const runs = Number(process.argv[2] || 20);
const measurements = Number(process.argv[3] || 2);
const STATES = 12000;
const RECORDS = 60;
const data = mkdtempSync(path.join(tmpdir(), 'tesmel-bench-vocab-'));
process.env.XDG_DATA_HOME = data;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const call = async (driver, command, args = {}) => {
  const reply = await invoke(driver, command, args);
  if (!reply.ok) throw new Error(`${command}: ${JSON.stringify(reply.error)}`);
  return reply.value;
};

function dayKey(offset) {
  const day = new Date();
  day.setDate(day.getDate() + offset);
  const two = (n) => String(n).padStart(2, '0');
  return `${day.getFullYear()}-${two(day.getMonth() + 1)}-${two(day.getDate())}`;
}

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

// In the page: a click on `target` or a key press starts a timing, which ends at the first
// frame after `ready(started)` holds (a frame, then a task).
const probe = `
  window.__timing = null;
  window.__timed = (target, ready) => new Promise((resolve) => {
    const started = { at: null };
    const onStart = (event) => { if (target === null || event.target.closest(target)) started.at = event.timeStamp; };
    const kind = target === null ? 'keydown' : 'click';
    window.addEventListener(kind, onStart, true);
    const observer = new MutationObserver(() => {
      if (started.at === null || !ready()) return;
      observer.disconnect();
      window.removeEventListener(kind, onStart, true);
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started.at), 0));
    });
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  });`;

async function timed(driver, target, readyBody, act) {
  await driver.executeScript(`${probe}; window.__timed(arguments[0], () => { ${readyBody} })
    .then((ms) => { window.__timing = ms; });`, target);
  await act();
  await driver.wait(() => driver.executeScript('return window.__timing !== null'), 10000);
  return driver.executeScript('return window.__timing');
}

let app;
try {
  app = await startApp();
  await waitUntilReady(app.driver);
  const ids = [];
  for (const { level } of await call(app.driver, 'levels_list')) {
    for (const row of await call(app.driver, 'level_words', { level })) ids.push(row.id);
  }
  await stopApp(app);
  app = null;
  const chosen = ids.slice(0, STATES);
  if (chosen.length < STATES) throw new Error(`the dictionary has only ${ids.length} words`);
  const quote = (text) => `'${text.replaceAll("'", "''")}'`;
  const rows = chosen.map((id, i) => {
    const last = dayKey(-(i % 60));
    const next = dayKey((i % 90) - 30);
    const reps = i % 12 === 0 ? 0 : 2;
    return `(${quote(id)},5,5,2.5,5,${reps},0,'${last}','${next}','[3]',1700000000)`;
  });
  const records = `[${Array.from({ length: RECORDS }, (_, i) => record(dayKey(-1 - i), i)).join(',')}]`;
  execFileSync('sqlite3', [path.join(data, 'tesmel', 'progress.sqlite3')], {
    input: `BEGIN;\nINSERT INTO states VALUES ${rows.join(',\n')};\n` +
      `INSERT OR REPLACE INTO meta (key, kind, value) VALUES ('vocabSizeRecords', 3, ${quote(records)});\nCOMMIT;\n`,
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
