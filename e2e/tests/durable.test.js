// The learner's work is never lost or misstated, in the real window: one instance per
// desktop session; grades that cannot be written (a full disk) are kept, shown at once and
// written when space returns; a store that cannot be opened gets a screen of its own.
// The full disk and the read-only disk are a small tmpfs mounted on the data folder (the
// harness runs as root; without the right to mount, those tests are skipped and say so).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import {
  BINARY, call, dayKey, headword, present, press, startApp, stopApp, waitUntilReady, withScreenshotOnFailure,
} from '../lib/app.js';

const waitFor = (driver, css, ms = 10000) => driver.wait(() => present(driver, css), ms, `no ${css}`);
// Read in the page: a banner redrawn between finding it and reading it is no error.
const textOf = (driver, css) => driver.executeScript('return document.querySelector(arguments[0])?.innerText ?? ""', css);

// A data folder of its own for one test, removed afterwards (unmounted first if need be).
function dataFolder(name) {
  const data = mkdtempSync(path.join(tmpdir(), `tesmel-durable-${name}-`));
  process.env.XDG_DATA_HOME = data;
  return { data, folder: path.join(data, 'tesmel'), file: path.join(data, 'tesmel', 'progress.sqlite3') };
}
function removeFolder({ data, folder }) {
  spawnSync('umount', [folder]);
  rmSync(data, { recursive: true, force: true });
}

// A tmpfs of `size` on the folder, or the reason there cannot be one.
function mountSmallDisk(folder, size) {
  mkdirSync(folder, { recursive: true });
  const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', `size=${size}`, 'tmpfs', folder]);
  return mounted.status === 0 ? null : `cannot mount a tmpfs (${mounted.stderr.toString().trim()})`;
}
// Writes zeros until the disk has no byte left.
function fillDisk(folder) {
  spawnSync('dd', ['if=/dev/zero', `of=${path.join(folder, 'filler')}`, 'bs=64k']);
}

const dueState = (wordID) => ({
  wordID, stability: 5, difficulty: 5, ease: 2.5, interval: 5, reps: 2, lapses: 0, lastReview: dayKey(-6),
  nextReview: dayKey(-1), recent: [3], updatedAt: 1_700_000_000,
});
const DUE = ['go', 'time', 'take', 'make', 'know', 'see', 'come', 'think'];

async function seedDue(driver) {
  for (const wordID of DUE) await call(driver, 'review_graded', { state: dueState(wordID) });
  await driver.wait(async () => (await call(driver, 'shell_states')).length === DUE.length, 5000);
  await driver.navigate().refresh();
  await waitUntilReady(driver);
}

describe('one instance per desktop session', () => {
  let app;
  let where;
  before(async () => {
    where = dataFolder('instance');
    app = await startApp();
    await waitUntilReady(app.driver);
  });
  after(async () => {
    try {
      await stopApp(app);
    } finally {
      removeFolder(where);
    }
  });

  test('a second launch raises and focuses the first window, and no second window appears', async () => {
    const driver = app.driver;
    await withScreenshotOnFailure(driver, 'second launch', async () => {
      const windows = () => {
        const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Tesmel$']);
        return found.stdout.toString().trim().split('\n').filter(Boolean);
      };
      const [first] = windows();
      assert.ok(first, 'the first window is shown');
      // The focus leaves the window for the root window, so that taking it back shows.
      const root = execFileSync('xdotool', ['search', '--maxdepth', '0', '--name', '']).toString().trim().split('\n')[0];
      execFileSync('xdotool', ['windowfocus', root]);
      assert.notEqual(execFileSync('xdotool', ['getwindowfocus']).toString().trim(), first);

      const second = spawnSync(BINARY, [], { env: process.env, timeout: 30000 });
      assert.equal(second.status, 0, `the second launch ended with ${second.status}: ${second.stderr}`);
      assert.deepEqual(windows(), [first], 'still the one window');
      assert.equal((await driver.getAllWindowHandles()).length, 1);
      await driver.wait(() => execFileSync('xdotool', ['getwindowfocus']).toString().trim() === first, 5000,
        'the first window did not take the focus');
      assert.equal((await call(driver, 'app_status')).state, 'ready', 'the first instance runs on');
    });
  });
});

// An application over a data folder on a small tmpfs with due words seeded, for the
// tests of one describe; a test may replace `app` (a restart); the last one is stopped after.
function appOnSmallDisk(name) {
  const disk = { app: null, where: null, skipped: null };
  before(async () => {
    disk.where = dataFolder(name);
    disk.skipped = mountSmallDisk(disk.where.folder, '4m');
    if (disk.skipped) return;
    disk.app = await startApp();
    await waitUntilReady(disk.app.driver);
    await seedDue(disk.app.driver);
  });
  after(async () => {
    try {
      await stopApp(disk.app);
    } finally {
      removeFolder(disk.where);
    }
  });
  return disk;
}

describe('a full disk during a session', () => {
  const disk = appOnSmallDisk('full');

  test('grades are kept and shown as unsaved at once, written after space returns, and none is lost', async (t) => {
    if (disk.skipped) return t.skip(disk.skipped);
    let driver = disk.app.driver;
    await withScreenshotOnFailure(driver, 'full disk', async () => {
      await waitFor(driver, '.start');
      fillDisk(disk.where.folder);
      await driver.findElement(By.css('.start')).click();
      await waitFor(driver, '.session .front .headword');
      const graded = [];
      for (let n = 1; n <= 5; ++n) {
        graded.push(await headword(driver));
        await press(driver, ' ');
        await waitFor(driver, '.grade');
        await press(driver, ' ');
        // At once, in the session: the banner with the cause and the count so far.
        await driver.wait(async () => (await present(driver, '.save-status'))
          && (await textOf(driver, '.save-status')).includes(`未保存の採点が ${n} 件`), 5000, `banner for grade ${n}`);
      }
      assert.match(await textOf(driver, '.save-status'), /採点を保存できませんでした。空き容量を確認してください。/);
      assert.equal((await call(driver, 'progress_save_status')).unsaved, 5);

      rmSync(path.join(disk.where.folder, 'filler'));
      // 再試行, unless the timer's own retry has written them in the meantime.
      await driver.executeScript('document.querySelector(".save-status button")?.click()');
      await driver.wait(async () => !(await present(driver, '.save-status')), 5000, 'the banner stayed');
      assert.equal((await call(driver, 'progress_save_status')).unsaved, 0);

      await stopApp(disk.app);
      disk.app = await startApp();
      driver = disk.app.driver;
      await waitUntilReady(driver);
      for (const wordID of graded) {
        assert.equal((await call(driver, 'review_state_for', { wordID })).reps, 3, `${wordID} was lost`);
      }
    });
  });
});

// The quit question is GTK's own dialog, outside the web view: driven at the X server.
// No window manager: a key goes to the window under the pointer.
describe('closing the window with grades that wait', () => {
  const disk = appOnSmallDisk('close');

  const xdotool = (...args) => execFileSync('xdotool', args).toString().trim();
  const visibleWindows = (pid) => {
    const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]);
    return found.stdout.toString().trim().split('\n').filter(Boolean);
  };
  const pointAt = (windowId) => {
    const geometry = Object.fromEntries(xdotool('getwindowgeometry', '--shell', windowId).split('\n').map((l) => l.split('=')));
    xdotool('mousemove', String(Number(geometry.X) + Math.floor(geometry.WIDTH / 2)),
      String(Number(geometry.Y) + Math.floor(geometry.HEIGHT / 2)));
  };
  const running = (pid) => {
    try {
      return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));  // a zombie has ended
    } catch {
      return false;
    }
  };
  const until = async (condition, what, ms = 10000) => {
    for (let waited = 0; !condition(); waited += 50) {
      if (waited >= ms) throw new Error(what);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };

  // Grades the first card of a session while the disk is full; returns its word.
  const gradeOnFullDisk = async (driver) => {
    await waitFor(driver, '.start');
    fillDisk(disk.where.folder);
    await driver.findElement(By.css('.start')).click();
    await waitFor(driver, '.session .front .headword');
    const word = await headword(driver);
    await press(driver, ' ');
    await waitFor(driver, '.grade');
    await press(driver, ' ');
    await driver.wait(async () => (await call(driver, 'progress_save_status')).unsaved === 1, 5000, 'no unsaved grade');
    return word;
  };
  // Ctrl+W on the window; returns the window and the question's window.
  const closeAndSeeQuestion = async (pid, main) => {
    pointAt(main);
    xdotool('key', 'ctrl+w');
    let dialog;
    await until(() => { [dialog] = visibleWindows(pid).filter((w) => w !== main); return dialog; }, 'no question was asked');
    return dialog;
  };
  const restart = async () => {
    await until(() => !running(disk.app.pid), 'the application did not end');
    await stopApp(disk.app).catch(() => {});  // its browser has gone: only the driver is left
    disk.app = await startApp();
    await waitUntilReady(disk.app.driver);
  };
  const mainWindow = () => {
    const [main] = xdotool('search', '--onlyvisible', '--name', '^Tesmel$').split('\n');
    disk.app.pid = Number(xdotool('getwindowpid', main));
    return main;
  };

  test('asks while a grade cannot be written; 終了しない keeps it, 終了する ends; with space again it is written and nothing is asked', async (t) => {
    if (disk.skipped) return t.skip(disk.skipped);
    let driver = disk.app.driver;
    const kept = await withScreenshotOnFailure(driver, 'close with unsaved', () => gradeOnFullDisk(driver));
    let main = mainWindow();
    // The default answer, and Escape, are "終了しない".
    for (const key of ['Return', 'Escape']) {
      const dialog = await closeAndSeeQuestion(disk.app.pid, main);
      pointAt(dialog);
      xdotool('key', key);
      await until(() => visibleWindows(disk.app.pid).length === 1, `the question stayed after ${key}`);
      assert.equal((await call(driver, 'app_status')).state, 'ready', `the application runs on after ${key}`);
      assert.equal((await call(driver, 'progress_save_status')).unsaved, 1, 'the grade still waits');
    }

    // With space again, closing writes what waits and ends at once: nothing to ask.
    rmSync(path.join(disk.where.folder, 'filler'));
    pointAt(main);
    xdotool('key', 'ctrl+w');
    await restart();
    driver = disk.app.driver;
    assert.equal((await call(driver, 'review_state_for', { wordID: kept })).reps, 3, `${kept} was lost`);

    // "終了する" (next to the default) ends with the grade unwritten, as the learner chose.
    const given = await withScreenshotOnFailure(driver, 'close and give up', () => gradeOnFullDisk(driver));
    main = mainWindow();
    const dialog = await closeAndSeeQuestion(disk.app.pid, main);
    pointAt(dialog);
    xdotool('key', 'Tab', 'Return');
    await until(() => !running(disk.app.pid), 'the application did not end');
    rmSync(path.join(disk.where.folder, 'filler'));
    await restart();
    assert.equal((await call(disk.app.driver, 'review_state_for', { wordID: given })).reps, 2, `${given} was written`);
  });
});

describe('a store that cannot be opened', () => {
  let template;  // a Tesmel progress file with 2000 rows, made by the application itself
  before(async () => {
    const where = dataFolder('template');
    try {
      const app = await startApp();
      try {
        await waitUntilReady(app.driver);
        await call(app.driver, 'settings_set', { key: 'selectedLevel', value: 4 });
      } finally {
        await stopApp(app);
      }
      execFileSync('sqlite3', [where.file, `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
        INSERT INTO states (wordID, ease, interval, reps, lapses, nextReview, recent, updatedAt)
        SELECT 'w' || i, 2.5, 1, 1, 0, '2024-01-01', '[3]', 1 FROM n; PRAGMA wal_checkpoint(TRUNCATE);`]);
      template = readFileSync(where.file);
    } finally {
      removeFolder(where);
    }
  });

  const patched = (edit) => () => {
    const bytes = Buffer.from(template);
    edit(bytes);
    return bytes;
  };
  const cases = [
    ['damaged', 'a damaged page', patched((b) => { for (let i = 4096 + 100; i < b.length; i += 4096) b.fill(0x5a, i, i + 64); }),
      '学習の記録のファイルが壊れていて、読み込めませんでした。'],
    ['damaged', 'a damaged header', patched((b) => b.fill(0x5a, 0, 16)), '学習の記録のファイルが壊れていて、読み込めませんでした。'],
    ['damaged', 'a truncated file', () => template.subarray(0, 4096 * 3 + 1000), '学習の記録のファイルが壊れていて、読み込めませんでした。'],
    ['foreign', "another program's database", patched((b) => b.writeUInt32BE(0x12345678, 68)),
      '学習の記録の場所に、Tesmel のものではないファイルがあります。'],
    ['newerVersion', 'a file of a newer Tesmel', patched((b) => b.writeUInt32BE(2, 60)),
      '新しい Tesmel に更新してください。'],
  ];
  for (const [cause, name, bytes, text] of cases) {
    test(`${name}: its screen says what happened, names the file, and changes nothing`, async () => {
      const where = dataFolder(cause);
      mkdirSync(where.folder, { recursive: true });
      const before = bytes();
      writeFileSync(where.file, before);
      const app = await startApp();
      try {
        await withScreenshotOnFailure(app.driver, name, async () => {
          await waitFor(app.driver, `.store-problem[data-cause="${cause}"]`);
          const shown = await textOf(app.driver, '.store-problem');
          assert.ok(shown.includes(text), shown);
          assert.ok(shown.includes(where.file), shown);
          assert.equal(await present(app.driver, '.tab'), false, 'nothing is shown as if stored');
          const movable = await present(app.driver, '.store-problem .actions button + button');
          assert.equal(movable, cause !== 'newerVersion');
          if (cause === 'damaged' && name === 'a damaged page') {
            // Moved aside: kept under a dated name, and the application starts clean.
            await app.driver.findElement(By.css('.store-problem .actions button + button')).click();
            await waitFor(app.driver, '.tab');
            const moved = readdirSync(where.folder).find((f) => /^progress-damaged-\d{8}-\d{6}\.sqlite3$/.test(f));
            assert.ok(moved, `moved aside: ${readdirSync(where.folder)}`);
            assert.ok(readFileSync(path.join(where.folder, moved)).equals(before), 'the old file is kept as it was');
            assert.ok((await textOf(app.driver, '.moved-aside')).includes(moved));
            assert.deepEqual(await call(app.driver, 'shell_states'), []);
          }
        });
      } finally {
        await stopApp(app);
      }
      if (cause !== 'damaged' || name !== 'a damaged page') {
        assert.ok(readFileSync(where.file).equals(before), 'the file is left as it was');
      }
      removeFolder(where);
    });
  }

  test('a read-only disk: its screen says so, and a retry starts once it can be written', async (t) => {
    const where = dataFolder('readonly');
    const skipped = mountSmallDisk(where.folder, '8m');
    if (skipped) {
      removeFolder(where);
      return t.skip(skipped);
    }
    let app;
    try {
      writeFileSync(where.file, template);
      execFileSync('mount', ['-o', 'remount,ro', where.folder]);
      app = await startApp();
      await withScreenshotOnFailure(app.driver, 'read-only', async () => {
        await waitFor(app.driver, '.store-problem[data-cause="noPermission"]');
        assert.ok((await textOf(app.driver, '.store-problem')).includes('書き込めません'));
        assert.equal(await present(app.driver, '.tab'), false);
        execFileSync('mount', ['-o', 'remount,rw', where.folder]);
        await app.driver.findElement(By.css('.store-problem .actions button')).click();
        await waitFor(app.driver, '.tab');
        assert.equal((await call(app.driver, 'shell_states')).length, 2000);
      });
    } finally {
      await stopApp(app);
      removeFolder(where);
    }
  });
});

// Nothing of WebKit's lands beside the learner's progress.
test('the web view keeps its data under the cache folder, not beside the progress', async () => {
  const where = dataFolder('webkit');
  const app = await startApp();
  try {
    await waitUntilReady(app.driver);
    assert.deepEqual(readdirSync(where.folder).filter((f) => !f.startsWith('progress.sqlite3')), []);
  } finally {
    await stopApp(app);
    removeFolder(where);
  }
  assert.ok(existsSync(path.join(process.env.XDG_CACHE_HOME ?? path.join(process.env.HOME, '.cache'), 'tesmel', 'webkit')));
});
