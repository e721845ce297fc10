// The driver of bench/tabs-latency.sh. A first start lists the dictionary's words; 12,000
// review states are then written straight into the progress file; a second start measures.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { By } from '../e2e/node_modules/selenium-webdriver/index.js';
import { invoke, startApp, stopApp, waitUntilReady } from '../e2e/lib/app.js';
import { summary } from './timings.mjs';

const runs = Number(process.argv[2] || 20);
const STATES = 12000;
const data = mkdtempSync(path.join(tmpdir(), 'tesmel-bench-tabs-'));
process.env.XDG_DATA_HOME = data;

const call = async (driver, command, args = {}) => {
  const reply = await invoke(driver, command, args);
  if (!reply.ok) throw new Error(`${command}: ${reply.error}`);
  return reply.value;
};

function dayKey(offset) {
  const day = new Date();
  day.setDate(day.getDate() + offset);
  const two = (n) => String(n).padStart(2, '0');
  return `${day.getFullYear()}-${two(day.getMonth() + 1)}-${two(day.getDate())}`;
}

// In the page: a click on an element matching `target` starts a timing, which ends at the
// first frame after an element matching `ready` is in the page (a frame, then a task).
const probe = `
  window.__timing = null;
  window.__timed = (target, ready) => new Promise((resolve) => {
    const started = { at: null };
    const onClick = (event) => { if (event.target.closest(target)) started.at = event.timeStamp; };
    window.addEventListener('click', onClick, true);
    const observer = new MutationObserver(() => {
      if (started.at === null || !document.querySelector(ready)) return;
      observer.disconnect();
      window.removeEventListener('click', onClick, true);
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started.at), 0));
    });
    observer.observe(document.body, { subtree: true, childList: true, attributes: true });
    window.__timing = null;
  });`;

async function timedClick(driver, clickCss, readyCss) {
  await driver.executeScript(`${probe}; window.__timed(arguments[0], arguments[1]).then((ms) => { window.__timing = ms; });`,
    clickCss, readyCss);
  await driver.findElement(By.css(clickCss)).click();
  await driver.wait(() => driver.executeScript('return window.__timing !== null'), 10000);
  return driver.executeScript('return window.__timing');
}

let app;
try {
  // First start: the dictionary's ids, and the progress file with its tables.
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
    return `(${quote(id)},5,5,2.5,5,2,0,'${last}','${next}','[3]',1700000000)`;
  });
  execFileSync('sqlite3', [path.join(data, 'tesmel', 'progress.sqlite3')],
    { input: `BEGIN;\nINSERT INTO states VALUES ${rows.join(',\n')};\nCOMMIT;\n` });

  app = await startApp();
  const { driver } = app;
  await waitUntilReady(driver);
  await driver.wait(() => driver.executeScript('return !!document.querySelector(".tab-frame[data-settings=\\"read\\"]")'), 10000);
  const status = await call(driver, 'app_status');
  const stats = [];
  const opens = [];
  const scrolls = [];
  const frames = [];
  const tab = (label) => `.tab-bar button:nth-child(${['今日', 'レベル', '記録', '設定'].indexOf(label) + 1})`;
  let rowsInLevel = 0;
  for (let run = 0; run < runs; run++) {
    await driver.findElement(By.css(tab('今日'))).click();
    await driver.wait(() => driver.executeScript('return !!document.querySelector(".today")'), 10000);
    stats.push(await timedClick(driver, tab('記録'), '.stats[data-loaded="yes"]'));

    await driver.findElement(By.css(tab('レベル'))).click();
    await driver.wait(() => driver.executeScript('return !!document.querySelector(".level-row")'), 10000);
    opens.push(await timedClick(driver, '.level-row[data-level="1"]', '.word-row'));
    rowsInLevel = await driver.executeScript('return Number(document.querySelector(".word-rows").getAttribute("aria-rowcount"))');

    // One step of a mouse wheel (120 pixels) each frame, top to bottom; the longest frame.
    const runFrames = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const main = document.querySelector('.tab-main');
      main.scrollTop = 0;
      let last = null;
      const frames = [];
      const step = (now) => {
        if (last !== null) frames.push(now - last);
        last = now;
        if (main.scrollTop + main.clientHeight >= main.scrollHeight - 1) {
          done(frames);
          return;
        }
        main.scrollTop += 120;
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);`);
    scrolls.push(Math.max(...runFrames));
    frames.push(...runFrames);
    await driver.findElement(By.xpath('//button[.="← レベル"]')).click();
  }
  console.log(`words in the dictionary: ${status.words}; review states: ${status.states}; rows of Lv.01: ${rowsInLevel}`);
  console.log(`click on 記録 -> record painted:               ${summary(stats)}`);
  console.log(`click on Lv.01 -> its word list painted:       ${summary(opens)}`);
  console.log(`Lv.01 scrolled end to end, longest frame:      ${summary(scrolls)}`);
  console.log(`                          every frame of it:      ${summary(frames)}, ` +
    `${frames.filter((ms) => ms > 50).length} over 50 ms`);
} finally {
  if (app) await stopApp(app);
  rmSync(data, { recursive: true, force: true });
}
