// Starts the real tesmel through WebKitWebDriver and hands out a selenium driver for it.
// The environment (display, session bus, keyring, data folders) is the harness's: run.sh.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { Builder, By, until } from 'selenium-webdriver';
import remote from 'selenium-webdriver/remote/index.js';
import portprober from 'selenium-webdriver/net/portprober.js';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(here, '../..');
export const BUILD = process.env.TESMEL_BUILD_DIR || path.join(ROOT, 'build/release');
export const BINARY = path.join(BUILD, 'host/tesmel');
// The same application embedding the small dictionary and relations of e2e/fixtures.
export const FIXTURE_BINARY = path.join(ROOT, 'build/e2e-fixture/host/tesmel');
const ARTIFACTS = path.join(here, '../artifacts');

// A fresh folder in the system's temporary folder, removed when the test file's process
// ends, whether its tests passed or not; every application using one is stopped by then.
const tempFolders = [];
process.on('exit', () => {
  for (const folder of tempFolders) rmSync(folder, { recursive: true, force: true });
});
export function tempFolder(prefix) {
  const folder = mkdtempSync(path.join(tmpdir(), prefix));
  tempFolders.push(folder);
  return folder;
}

// The state letter and parent of a process from /proc; null once it is gone.
function processStat(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The command name is in parentheses and may hold anything; the fields after it are fixed.
    const [state, parent] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { state, parent: Number(parent) };
  } catch {
    return null;
  }
}

const running = (pid) => { const stat = processStat(pid); return stat !== null && stat.state !== 'Z'; };

// Every running process below `root`.
function processesBelow(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    const stat = /^\d+$/.test(entry) ? processStat(entry) : null;
    if (stat && stat.state !== 'Z') parents.set(Number(entry), stat.parent);
  }
  const below = [];
  const walk = (pid) => {
    for (const [child, parent] of parents) {
      if (parent === pid) {
        below.push(child);
        walk(child);
      }
    }
  };
  walk(root);
  return below;
}

// `env`: the application's environment (by default this process's), kept as `app.env`.
export async function startApp(binary = BINARY, { env } = {}) {
  const before = new Set(processesBelow(process.pid));
  const port = await portprober.findFreePort('127.0.0.1');
  const service = new remote.DriverService('WebKitWebDriver', {
    port,
    hostname: '127.0.0.1',
    loopback: true,
    args: [`--port=${port}`, '--host=127.0.0.1'],
    stdio: ['ignore', 'ignore', 'inherit'],
    ...(env ? { env } : {}),
  });
  const address = await service.start(30000);
  // The driver, whose children are the application and its web processes.
  const [driverPid] = processesBelow(process.pid).filter((pid) => !before.has(pid));
  const driver = await new Builder()
    .usingServer(address)
    .withCapabilities({
      browserName: 'tesmel',
      'webkitgtk:browserOptions': { binary, args: ['--automation'] },
    })
    .build();
  return { driver, service, driverPid, env };
}

// Quits the application and returns once its processes are gone, so that no window of it
// is still closing while the next test looks at the display, and its data folder can go.
export async function stopApp(app) {
  if (!app) return;
  const processes = app.driverPid ? [app.driverPid, ...processesBelow(app.driverPid)] : [];
  try {
    await app.driver.quit();
  } finally {
    await app.service.kill();
    for (let waited = 0; processes.some(running); waited += 50) {
      if (waited >= 10000) throw new Error(`processes ${processes.filter(running)} outlived their application`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}

// Runs `body` and returns what it returns; on failure keeps a screenshot of the window in
// e2e/artifacts/.
export async function withScreenshotOnFailure(driver, name, body) {
  try {
    return await body();
  } catch (error) {
    try {
      mkdirSync(ARTIFACTS, { recursive: true });
      const file = path.join(ARTIFACTS, `${name.replace(/[^\w.-]+/g, '_')}.png`);
      writeFileSync(file, await driver.takeScreenshot(), 'base64');
      console.error(`screenshot of the failure: ${file}`);
    } catch (screenshotError) {
      console.error(`no screenshot: ${screenshotError.message}`);
    }
    throw error;
  }
}

// Calls a bridge command in the page; resolves to {ok, value} or {ok: false, error}.
export function invoke(driver, command, args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.tesmel.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error, type: typeof error }));`,
    command,
    args,
  );
}

// Waits until the page's bridge is installed and the engine has its dictionary and progress.
export async function waitUntilReady(driver) {
  await driver.wait(async () => {
    const status = await driver.executeScript(
      'return window.tesmel ? null : "no bridge"');
    if (status) return false;
    const reply = await invoke(driver, 'app_status', {});
    return reply.ok && reply.value.state === 'ready';
  }, 15000, 'the engine did not become ready');
}

// Opens the application on the data folder `data`, waits until its tab frame has read the
// settings, runs `run(driver)` (a screenshot named `name` when it fails) and closes it.
export async function runOn(data, name, run) {
  process.env.XDG_DATA_HOME = data;
  const app = await startApp();
  try {
    await waitUntilReady(app.driver);
    await app.driver.wait(until.elementLocated(By.css('.tab-frame[data-settings="read"]')), 10000);
    await withScreenshotOnFailure(app.driver, name, () => run(app.driver));
  } finally {
    await stopApp(app);
  }
}

// One application, started and ready, for every test of a suite. Returns `check(name, body)`,
// which runs `body(driver)` as a test and saves a screenshot when it fails.
export function withReadyApp() {
  let app;
  before(async () => {
    app = await startApp();
    await waitUntilReady(app.driver);
  });
  after(() => stopApp(app));
  return (name, body) => test(name, () => withScreenshotOnFailure(app.driver, name, () => body(app.driver)));
}

// A bridge command that must succeed: its value.
export async function call(driver, command, args = {}) {
  const reply = await invoke(driver, command, args);
  assert.ok(reply.ok, `${command}: ${JSON.stringify(reply.error)}`);
  return reply.value;
}

// The local day `offset` days from today, as "YYYY-MM-DD".
export function dayKey(offset) {
  const day = new Date();
  day.setDate(day.getDate() + offset);
  const two = (n) => String(n).padStart(2, '0');
  return `${day.getFullYear()}-${two(day.getMonth() + 1)}-${two(day.getDate())}`;
}

// Asked inside the page in one step: findElements can meet a node that React replaces
// during the search and fail with a stale reference.
export const present = (driver, css) =>
  driver.executeScript('return document.querySelector(arguments[0]) !== null', css);
export const press = (driver, key) => driver.actions().sendKeys(key).perform();
// The headword of the session's current card, or null.
export const headword = (driver) =>
  driver.executeScript('return document.querySelector(".session .headword")?.textContent ?? null');

// An application over a fresh data folder (`app.data`), with `states` stored through the
// engine, the four-choice check and its data ready when `quiz`, and the page read afresh.
export async function seededApp(states, { quiz = false, binary = undefined } = {}) {
  const data = tempFolder('tesmel-e2e-seeded-');
  process.env.XDG_DATA_HOME = data;
  const app = await startApp(binary);
  await waitUntilReady(app.driver);
  for (const state of states) await call(app.driver, 'review_graded', { state });
  if (quiz) {
    await call(app.driver, 'quiz_enabled_set', { enabled: true });
    await call(app.driver, 'quiz_index_prepare');
    await call(app.driver, 'relations_prepare');
  }
  await app.driver.navigate().refresh();
  await waitUntilReady(app.driver);
  app.data = data;
  return app;
}

// Another process holding a lock on the progress file until released: the store's
// writes (or, with `exclusive`, also its reads) wait for it and fail after five seconds.
// Resolves once the lock is held.
export function holdLock(file, exclusive = false) {
  mkdirSync(path.dirname(file), { recursive: true });
  const sqlite = spawn('sqlite3', [file], { stdio: ['pipe', 'pipe', 'inherit'] });
  sqlite.stdin.write(`${exclusive ? 'PRAGMA locking_mode=EXCLUSIVE;\nBEGIN EXCLUSIVE;' : 'BEGIN IMMEDIATE;'}\nSELECT 'held';\n`);
  const lock = {
    release: () => new Promise((resolve) => { sqlite.on('exit', resolve); sqlite.stdin.end('ROLLBACK;\n'); }),
  };
  return new Promise((resolve) => sqlite.stdout.once('data', () => resolve(lock)));
}
