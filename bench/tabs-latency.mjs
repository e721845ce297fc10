// The driver of bench/tabs-latency.sh. A first start lists the dictionary's words; 12,000
// review states are then written straight into the progress file; a second start measures.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { By } from '../e2e/node_modules/selenium-webdriver/index.js';
import { startApp, stopApp, waitUntilReady } from '../e2e/lib/app.js';
import { call, timed, writeStates } from './window-bench.mjs';
import { summary } from './timings.mjs';

const runs = Number(process.argv[2] || 20);
const STATES = 12000;
const data = mkdtempSync(path.join(tmpdir(), 'tesmel-bench-tabs-'));
process.env.XDG_DATA_HOME = data;

const timedClick = (driver, clickCss, readyCss) => timed(driver, clickCss,
  `return !!document.querySelector(${JSON.stringify(readyCss)})`, () => driver.findElement(By.css(clickCss)).click());

let app;
try {
  await writeStates(data, STATES);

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
    rowsInLevel = await driver.executeScript('return Number(document.querySelector(".word-rows").getAttribute("data-rows"))');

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
