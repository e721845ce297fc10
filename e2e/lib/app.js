// Starts the real tesmel through WebKitWebDriver and hands out a selenium driver for it.
// The environment (display, session bus, keyring, data folders) is the harness's: run.sh.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { Builder, By } from 'selenium-webdriver';
import remote from 'selenium-webdriver/remote/index.js';
import portprober from 'selenium-webdriver/net/portprober.js';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(here, '../..');
export const BUILD = process.env.TESMEL_BUILD_DIR || path.join(ROOT, 'build/release');
export const BINARY = path.join(BUILD, 'host/tesmel');
const ARTIFACTS = path.join(here, '../artifacts');

export async function startApp() {
  const port = await portprober.findFreePort('127.0.0.1');
  const service = new remote.DriverService('WebKitWebDriver', {
    port,
    hostname: '127.0.0.1',
    loopback: true,
    args: [`--port=${port}`, '--host=127.0.0.1'],
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const address = await service.start(30000);
  const driver = await new Builder()
    .usingServer(address)
    .withCapabilities({
      browserName: 'tesmel',
      'webkitgtk:browserOptions': { binary: BINARY, args: ['--automation'] },
    })
    .build();
  return { driver, service };
}

export async function stopApp(app) {
  if (!app) return;
  const pid = instancePid();
  try {
    await app.driver.quit();
  } finally {
    await app.service.kill();
  }
  await processEnded(pid);
}

// The application's id on the session bus: the running instance owns it.
export const APPLICATION_ID = 'com.quillmarsh.tesmel';

// The process that owns the application's id on this session bus, or null.
export function instancePid() {
  const reply = spawnSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
    '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', APPLICATION_ID]);
  const found = /uint32 (\d+)/.exec(reply.stdout?.toString() ?? '');
  return found ? Number(found[1]) : null;
}

// Waits until the process has ended (gone, or a zombie: its files, the progress store's
// lock among them, and its bus name are released). The next test may then start another
// instance on the same bus and the same data folder.
export async function processEnded(pid) {
  if (pid === null) return;
  const deadline = Date.now() + 10000;
  const running = () => {
    try {
      return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
    } catch {
      return false;
    }
  };
  while (running()) {
    if (Date.now() > deadline) throw new Error(`the application (process ${pid}) did not end`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Runs `body`; on failure keeps a screenshot of the window in e2e/artifacts/.
export async function withScreenshotOnFailure(driver, name, body) {
  try {
    await body();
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

export const present = async (driver, css) => (await driver.findElements(By.css(css))).length > 0;
export const press = (driver, key) => driver.actions().sendKeys(key).perform();
// The headword of the session's current card, or null.
export const headword = (driver) =>
  driver.executeScript('return document.querySelector(".session .headword")?.textContent ?? null');
