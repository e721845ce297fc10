// The driver of bench/sync-first-pass.sh.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { By } from '../e2e/node_modules/selenium-webdriver/index.js';
import { BINARY, call, dayKey, startApp, stopApp, waitUntilReady } from '../e2e/lib/app.js';
import { privateSession, startServer } from '../e2e/lib/sync.js';
import { summary } from './timings.mjs';

const runs = Number(process.argv[2] || 5);

// In the page: a click on `target` starts a timing, which ends at the first frame after the
// status line reads "同期しました"; every frame meanwhile is recorded.
const probe = `
  const [target, done] = arguments;
  window.__pass = null;
  const frames = [];
  const long = [];  // when each frame over 50 ms ended, from the press
  let started = null;
  let last = null;
  const frame = (now) => {
    if (last !== null) frames.push(now - last);
    if (last !== null && now - last > 50) long.push(Math.round(now - started));
    last = now;
    if (window.__pass === null) requestAnimationFrame(frame);
  };
  const onClick = (event) => {
    if (!event.target.closest(target)) return;
    started = event.timeStamp;
    requestAnimationFrame(frame);
  };
  window.addEventListener('click', onClick, true);
  const observer = new MutationObserver(() => {
    const line = document.querySelector('.sync-status');
    if (started === null || !line || !line.textContent.startsWith(done)) return;
    observer.disconnect();
    window.removeEventListener('click', onClick, true);
    requestAnimationFrame(() => setTimeout(() => {
      window.__pass = { ms: performance.now() - started, frames, long, line: line.textContent };
    }, 0));
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });`;

async function timedPress(driver, buttonCss) {
  await driver.executeScript(probe, buttonCss, '同期しました');
  await driver.findElement(By.css(buttonCss)).click();
  await driver.wait(() => driver.executeScript('return window.__pass !== null'), 120000, 'the pass did not end');
  return driver.executeScript('return window.__pass');
}

async function openSync(driver) {
  await driver.wait(() => driver.executeScript('return !!document.querySelector(".tab-frame[data-settings=\\"read\\"]")'), 20000);
  await driver.findElement(By.css('.tab-bar button:nth-child(4)')).click();
  await driver.findElement(By.css('.sync-row')).click();
  await driver.wait(() => driver.executeScript('return !!document.querySelector(".sync-settings button.primary")'), 20000);
}

const server = await startServer();
const env = { TESMEL_AUTOMATION_SYNC_ENDPOINT: server.syncEndpoint, TESMEL_AUTOMATION_ACCOUNT_ENDPOINT: server.origin };
const sessions = [];
let app = null;
const device = async (session) => {
  app = await startApp(BINARY, { env: session.env });
  await waitUntilReady(app.driver);
  return app.driver;
};
const done = async () => { await stopApp(app); app = null; };
try {
  // The first device: every word of the dictionary studied, written straight into the file.
  const first = privateSession(env);
  sessions.push(first);
  let driver = await device(first);
  const ids = [];
  for (const { level } of await call(driver, 'levels_list')) {
    for (const row of await call(driver, 'level_words', { level })) ids.push(row.id);
  }
  await done();
  const quote = (text) => `'${text.replaceAll("'", "''")}'`;
  const rows = ids.map((id, i) => `(${quote(id)},5,5,2.5,5,2,0,'${dayKey(-(i % 60))}','${dayKey((i % 90) - 30)}','[3]',1700000000)`);
  execFileSync('sqlite3', [path.join(first.env.XDG_DATA_HOME, 'tesmel', 'progress.sqlite3')],
    { input: `BEGIN;\nINSERT INTO states VALUES ${rows.join(',\n')};\nCOMMIT;\n` });

  driver = await device(first);
  await openSync(driver);
  const upload = await timedPress(driver, '.create-key');
  const key = (await call(driver, 'sync_status')).key;
  await done();
  console.log(`words in the dictionary and review states on the first device: ${ids.length}`);
  console.log(`first device, 新しいキーを作る -> "${upload.line}" painted: ${upload.ms.toFixed(1)} ms, ` +
    `longest frame ${Math.max(...upload.frames).toFixed(1)} ms, ${upload.frames.filter((ms) => ms > 50).length} of ${upload.frames.length} over 50 ms`);

  const passes = [];
  const frames = [];
  for (let run = 0; run < runs; run++) {
    const fresh = privateSession(env);
    sessions.push(fresh);
    driver = await device(fresh);
    await openSync(driver);
    await driver.findElement(By.css('.key-field')).sendKeys(key);
    const pass = await timedPress(driver, '.enter-key');
    const states = (await call(driver, 'app_status')).states;
    await done();
    await fresh.end();
    console.log(`run ${run + 1}: ${pass.ms.toFixed(1)} ms, "${pass.line}", states afterwards ${states}, ` +
      `longest frame ${Math.max(...pass.frames).toFixed(1)} ms` +
      (pass.long.length ? `; frames over 50 ms ended at ${pass.long.join(', ')} ms` : ''));
    passes.push(pass.ms);
    frames.push(...pass.frames);
  }
  console.log(`このキーで同期する -> "同期しました" painted: ${summary(passes)}`);
  console.log(`every frame during those passes: ${summary(frames)}, ${frames.filter((ms) => ms > 50).length} over 50 ms`);
} finally {
  if (app) await stopApp(app);
  for (const session of sessions) await session.end();
  await server.stop();
}
