// The review session in the real window, driven with real key presses and clicks: whole
// sessions by keyboard and by mouse (the stored states must equal what the tool computes
// for the same grades), held keys and double clicks, the question cards and a family
// detail over a back. Each suite seeds its own progress through the engine's own command.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { By, Key } from 'selenium-webdriver';
import { BUILD, FIXTURE_BINARY, invoke, seededApp, startApp, stopApp, waitUntilReady, withScreenshotOnFailure } from '../lib/app.js';

const TOOL = path.join(BUILD, 'tools/tesmel-tool/tesmel-tool');
const xdotool = (...args) => promisify(execFile)('xdotool', args);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function dayKey(offset = 0) {
  const day = new Date();
  day.setDate(day.getDate() + offset);
  const two = (n) => String(n).padStart(2, '0');
  return `${day.getFullYear()}-${two(day.getMonth() + 1)}-${two(day.getDate())}`;
}

function seededState(wordID, { reps = 2, stability = 5, interval = 5, due = -1 } = {}) {
  return {
    wordID, stability, difficulty: 5, ease: 2.5, interval, reps, lapses: 0, lastReview: dayKey(due - interval),
    nextReview: dayKey(due), recent: [3], updatedAt: 1_700_000_000,
  };
}

async function call(driver, command, args = {}) {
  const reply = await invoke(driver, command, args);
  assert.ok(reply.ok, `${command}: ${reply.error}`);
  return reply.value;
}

const present = async (driver, css) => (await driver.findElements(By.css(css))).length > 0;
const waitFor = (driver, css, what = css) => driver.wait(() => present(driver, css), 5000, `no ${what}`);
const text = async (driver, css) => (await driver.findElement(By.css(css))).getText();
const keys = (driver, ...sequence) => driver.actions().sendKeys(...sequence).perform();

async function startSession(driver, buttonCss) {
  await waitFor(driver, buttonCss, 'start button');
  await driver.findElement(By.css(buttonCss)).click();
  await waitFor(driver, '.session .headword', 'first front');
}

// The id of the word now shown (the count and the headword are on the page).
const currentWord = (driver) => driver.executeScript(
  'return document.querySelector(".session .headword")?.textContent ?? null');

const count = (driver) => text(driver, '.session .count');

async function waitForCount(driver, expected) {
  await driver.wait(async () => (await present(driver, '.count')) && (await count(driver)) === expected, 5000,
    `count never read ${expected}`);
}

function storedStates(data) {
  const out = execFileSync('sqlite3', ['-json', path.join(data, 'tesmel', 'progress.sqlite3'),
    'SELECT * FROM states'], { encoding: 'utf8' });
  const rows = out.trim() ? JSON.parse(out) : [];
  return new Map(rows.map((row) => [row.wordID, { ...row, recent: JSON.parse(row.recent) }]));
}

function toolApply(state, rating, now) {
  const input = JSON.stringify({ state, rating, today: dayKey(), now });
  return JSON.parse(execFileSync(TOOL, ['apply'], { input, encoding: 'utf8' }));
}

// Every graded word's stored record equals the tool's result for the same grade, day and
// second. The writes complete after the screen has moved on, so the store is read until
// it has them all.
async function assertStoredGradesMatchTool(data, before, grades) {
  let stored = new Map();
  for (let i = 0; i < 30; i++) {
    stored = storedStates(data);
    if ([...grades.keys()].every((id) => stored.get(id)?.reps === before.get(id).reps + 1)) break;
    await sleep(100);
  }
  for (const [wordID, rating] of grades) {
    const row = stored.get(wordID);
    assert.ok(row, `${wordID} is not stored`);
    const expected = toolApply(before.get(wordID), rating, row.updatedAt);
    for (const field of ['stability', 'difficulty', 'interval', 'reps', 'lapses', 'lastReview', 'nextReview', 'recent']) {
      assert.deepEqual(row[field], expected[field], `${wordID}.${field}`);
    }
    assert.ok(Math.abs(row.updatedAt - Date.now() / 1000) < 600, `${wordID} stamped now`);
  }
}

const LEVEL_ONE = ['about', 'all', 'back', 'call', 'can', 'come', 'could', 'do', 'down', 'get', 'give', 'go', 'good',
  'have', 'here', 'know', 'like', 'look', 'make', 'see', 'take', 'think', 'time', 'want', 'way'];

// One seeded application per test, stopped whatever happens.
function sessionTest(name, states, body, options = {}) {
  test(name, async () => {
    const app = await seededApp(states, options);
    try {
      await withScreenshotOnFailure(app.driver, name, () => body(app.driver, app));
    } finally {
      await stopApp(app);
    }
  });
}

// Works through the 20 words of a short session: `grade(i)` turns and grades word i and
// gives its rating; after word `redoAt`, `undo()` takes that grade back from the next
// front, and from the back it returns to `regrade()` grades anew. Then the finished view
// must show, and the stored states must be the tool's.
async function gradeTwenty(driver, app, grade, redoAt, undo, regrade) {
  const before = new Map();
  const grades = new Map();
  for (let i = 1; i <= 20; i++) {
    await waitForCount(driver, `${i} / 20`);
    await waitFor(driver, '.session .front .headword', `front ${i}`);
    const word = await currentWord(driver);
    if (!before.has(word)) before.set(word, await call(driver, 'review_state_for', { wordID: word }));
    grades.set(word, await grade(i));
    if (i === redoAt) {
      await waitForCount(driver, `${i + 1} / 20`);
      await waitFor(driver, '.session .front .headword', `front ${i + 1}`);
      await undo();
      await waitForCount(driver, `${i} / 20`);
      await waitFor(driver, '.grade-buttons', 'the back after undo');
      assert.equal(await text(driver, '.session .word-card .headword'), word);
      grades.set(word, await regrade());
    }
  }
  await waitFor(driver, '.finished', 'finished view');
  assert.match(await text(driver, '.finished'), /20 語を復習しました/);
  await assertStoredGradesMatchTool(app.data, before, grades);
}

const TWENTY_FIVE_DUE = LEVEL_ONE.map((id, i) => seededState(id, { due: -1 - i }));

describe('whole sessions', () => {
  sessionTest('by keyboard: Space, Space; digits; Backspace', TWENTY_FIVE_DUE, async (driver, app) => {
    // 25 words due: the short session serves 20 of them.
    await startSession(driver, 'button.short-start');
    await gradeTwenty(driver, app, async (i) => {
      await keys(driver, ' ');
      await waitFor(driver, '.grade-buttons', 'back');
      const rating = i % 4 === 0 ? 1 + (i / 4) % 4 : 3;
      await keys(driver, rating === 3 ? ' ' : String(rating));
      return rating;
    }, 5, () => keys(driver, Key.BACK_SPACE), async () => {
      await keys(driver, '2');
      return 2;
    });
  });

  sessionTest('by mouse: click to turn, right-edge bands, left-edge undo', TWENTY_FIVE_DUE, async (driver, app) => {
    await startSession(driver, 'button.short-start');
    const frame = await driver.findElement(By.css('.card-frame'));
    const { width, height } = await frame.getRect();
    // Offsets from the frame's centre.
    const clickAt = async (fx, fy) => driver.actions()
      .move({ origin: frame, x: Math.round((fx - 0.5) * width), y: Math.round((fy - 0.5) * height) })
      .click().perform();
    await gradeTwenty(driver, app, async (i) => {
      await clickAt(0.5, 0.5);
      await waitFor(driver, '.grade-buttons', 'back');
      await sleep(320);  // a click within 300 ms of turning by click is swallowed
      const rating = (i % 3) + 1;
      await clickAt(0.95, (rating - 0.5) / 3);
      return rating;
    }, 3, () => clickAt(0.05, 0.5), async () => {
      await clickAt(0.95, 0.1);
      return 1;
    });
  });
});

describe('held keys and double clicks', () => {
  sessionTest('holding Space turns once and grades nothing; a double click turns and reaches nothing else',
    TWENTY_FIVE_DUE, async (driver) => {
      await startSession(driver, 'button.short-start');
      // Held at the X server, so that its auto-repeat sends the repeats a held key sends.
      await driver.executeScript(`window.__repeats = 0;
        window.addEventListener('keydown', (e) => { if (e.repeat) window.__repeats += 1; });`);
      await xdotool('mousemove', '300', '300');
      await xdotool('keydown', 'space');
      await sleep(1500);
      await xdotool('keyup', 'space');
      assert.ok(await driver.executeScript('return window.__repeats') > 0, 'the held key never repeated');
      await waitFor(driver, '.grade-buttons', 'back');
      assert.equal(await count(driver), '1 / 20');
      const word = await currentWord(driver);
      assert.equal((await call(driver, 'review_state_for', { wordID: word })).reps, 2, 'nothing graded');
      await keys(driver, '3');
      await waitForCount(driver, '2 / 20');
      const frame = await driver.findElement(By.css('.card-frame'));
      const { width } = await frame.getRect();
      // The double click lands on the right edge: the first click turns, the second must not grade.
      await driver.actions().move({ origin: frame, x: Math.round(width * 0.45), y: -100 }).doubleClick().perform();
      await waitFor(driver, '.grade-buttons', 'back');
      await sleep(100);
      assert.equal(await count(driver), '2 / 20');
    });
});

describe('question cards', () => {
  sessionTest('a meaning question guarded for 300 ms, a missed nuance question picked down to 1', [
    seededState('call', { reps: 2, due: -3 }),
    seededState('let', { reps: 1, stability: 30, interval: 30, due: -2 }),
  ], async (driver) => {
      // A nuance question is asked once one of its wrong options that is a dictionary word has
      // been studied: study the first of them, whichever the relations file names.
      const nuance = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        fetch('./relations.json').then((r) => r.json()).then((f) => done(f.words.let?.n ?? null), () => done(null));`);
      assert.ok(nuance?.h?.length > 0, 'let has no nuance question with a dictionary word among its options');
      await call(driver, 'review_graded', { state: seededState(nuance.o[nuance.h[0]], { reps: 1, due: 20 }) });
      await driver.navigate().refresh();
      await waitUntilReady(driver);
      const asked = await call(driver, 'review_view', { wordID: 'call', backSeen: false });
      assert.equal(asked.card?.form, 'meaning');
      const right = String(asked.card.question.correctIndex + 1);
      await startSession(driver, 'button.start');
      await waitFor(driver, '.question-front[data-form="meaning"]', 'meaning front');
      await sleep(350);
      // The answer, and "3" 100 ms later, inside the guard after the answer: pressed at the X
      // server, so that the gap is the keyboard's and not the driver's round trips.
      await xdotool('mousemove', '300', '300');
      await xdotool('key', '--delay', '100', right, '3');
      await waitFor(driver, '.result-head', 'result head');
      assert.equal(await text(driver, '.result-heading'), '正解 — できた');
      assert.equal(await currentWord(driver), 'call', 'still the answered word');
      assert.ok(await present(driver, '.result-head'), 'the back is still shown');
      await sleep(350);
      await keys(driver, '3');
      await waitFor(driver, '.question-front[data-kind="nuance"]', 'nuance front');
      const graded = await call(driver, 'review_state_for', { wordID: 'call' });
      assert.equal(graded.reps, 3);
      assert.deepEqual(graded.recent.at(-1), 3);

      // The nuance front: the headword only as one of the options, nowhere else.
      const leaks = await driver.executeScript(`
        const word = /\\blet\\b/i;
        const found = [];
        for (const el of document.querySelectorAll('*')) {
          for (const attr of el.attributes) if (word.test(attr.value)) found.push(el.tagName + '@' + attr.name);
          if (el.closest('.option')) continue;
          for (const node of el.childNodes) if (node.nodeType === 3 && word.test(node.textContent)) found.push(el.tagName + ':' + node.textContent);
        }
        if (word.test(document.title)) found.push('title');
        return found;`);
      assert.deepEqual(leaks, []);
      const options = await driver.findElements(By.css('.question-front .option'));
      let wrong = null;
      for (const [i, option] of options.entries()) if (!/\blet\b/.test(await option.getText())) wrong ??= String(i + 1);
      await sleep(350);
      await keys(driver, wrong);
      await waitFor(driver, '.pick.selected', 'pick group');
      assert.match(await text(driver, '.pick.selected'), /むずかしい/);
      // The pick follows the window's height while it shows: compact at 560 pixels or less.
      const intervalDisplay = () => driver.executeScript(
        'return [innerHeight, getComputedStyle(document.querySelector(".pick-interval")).display]');
      const appWindow = driver.manage().window();
      const before = await appWindow.getRect();
      assert.deepEqual((await intervalDisplay())[1], 'block');
      await appWindow.setRect({ width: before.width, height: 540 });
      await driver.wait(async () => (await intervalDisplay())[1] === 'inline', 3000, 'the pick was not compacted');
      assert.ok((await intervalDisplay())[0] <= 560);
      await appWindow.setRect({ width: before.width, height: before.height });
      await driver.wait(async () => (await intervalDisplay())[1] === 'block', 3000, 'the pick stayed compact');
      await sleep(350);
      await keys(driver, '1');
      await driver.wait(async () => /もう一度/.test(await text(driver, '.pick.selected')), 2000, 'もう一度 not picked');
      await keys(driver, ' ');
      await driver.wait(async () => (await call(driver, 'review_state_for', { wordID: 'let' })).reps === 2, 3000,
        'let was not graded');
      assert.equal((await call(driver, 'review_state_for', { wordID: 'let' })).recent.at(-1), 1);
    }, { quiz: true });
});

describe('sense questions', () => {
  // run (fixture dictionary) has a nuance question and one sense question: at its third
  // review, the sense question.
  sessionTest('a sense question answered right, with its sentence and translation on the back', [
    seededState('run', { reps: 3, stability: 30, interval: 30, due: -2 }),
  ], async (driver) => {
      await startSession(driver, 'button.start');
      await waitFor(driver, '.question-front[data-kind="sense"]', 'sense front');
      assert.equal(await currentWord(driver), 'run', 'a sense front shows its headword');
      assert.equal(await text(driver, '.prompt-heading'), 'この文での意味は？');
      assert.equal(await text(driver, '.prompt-box.sentence'), 'Her family runs a small bakery.');
      const options = await Promise.all((await driver.findElements(By.css('.question-front .option')))
        .map((option) => option.getText()));
      assert.deepEqual(options.map((option) => option.slice(2)).sort(), ['作動する', '流れる', '経営する', '走る'].sort());
      const right = options.findIndex((option) => option.endsWith('経営する')) + 1;
      await sleep(350);
      await keys(driver, String(right));
      await waitFor(driver, '.result-head', 'result head');
      assert.equal(await text(driver, '.result-heading'), '正解 — できた');
      assert.equal(await text(driver, '.result-answer'), 'この文では「経営する」の意味');
      assert.equal(await driver.executeScript('return document.querySelector(".result-sentence").innerText.trim()'),
        'Her family runs a small bakery.\n彼女の家族は小さなパン屋を営んでいる。');
      await sleep(350);
      await keys(driver, ' ');
      await driver.wait(async () => (await call(driver, 'review_state_for', { wordID: 'run' })).reps === 4, 3000,
        'run was not graded');
      assert.equal((await call(driver, 'review_state_for', { wordID: 'run' })).recent.at(-1), 3);
    }, { quiz: true, binary: FIXTURE_BINARY });
});

describe('family details over a review', () => {
  sessionTest('a family member opened from the back, closed with Escape; then Space grades the back',
    [seededState('believe', { due: -2 })], async (driver) => {
      await startSession(driver, 'button.start');
      assert.equal(await currentWord(driver), 'believe');
      await keys(driver, ' ');
      await waitFor(driver, '.kin-chip[data-kin="belief"]', 'family chip');
      await driver.findElement(By.css('.kin-chip[data-kin="belief"]')).click();
      await waitFor(driver, '.peek', 'detail');
      assert.match(await text(driver, '.peek-back'), /復習に戻る/);
      await keys(driver, Key.ESCAPE);
      await driver.wait(async () => !(await present(driver, '.peek')), 2000, 'the detail stayed');
      await sleep(350);
      await keys(driver, ' ');
      await waitForCount(driver, `2 / ${(await count(driver)).split(' / ')[1]}`);
      const graded = await call(driver, 'review_state_for', { wordID: 'believe' });
      assert.equal(graded.recent.at(-1), 3);
    });
});

describe('Today after a session', () => {
  // The Today tiles and the stored rows: due rows are those whose day has come.
  const tiles = async (driver) => {
    await waitFor(driver, '.today .tile-value', 'Today');
    const [due, studied] = await Promise.all((await driver.findElements(By.css('.tile-value'))).map((e) => e.getText()));
    return { due: Number(due), studied: Number(studied) };
  };
  const storedTiles = (data) => {
    const rows = [...storedStates(data).values()];
    return { due: rows.filter((row) => row.nextReview <= dayKey()).length, studied: rows.length };
  };

  sessionTest('quitting at once after twenty new words shows what the store holds, before and after a restart', [],
    async (driver, app) => {
      await startSession(driver, 'button.start');
      const total = (await count(driver)).split(' / ')[1];
      assert.ok(Number(total) > 20, `only ${total} new words queued`);
      for (let i = 1; i <= 20; i++) {
        await waitForCount(driver, `${i} / ${total}`);
        await waitFor(driver, '.session .front .headword', `front ${i}`);
        // The next word's view is fetched once this front is painted: the state it reads
        // must not be counted as studied.
        await driver.executeAsyncScript('requestAnimationFrame(() => setTimeout(arguments[arguments.length - 1], 50))');
        await keys(driver, ' ');
        await waitFor(driver, '.grade-buttons', `back ${i}`);
        await keys(driver, ' ');
      }
      await driver.findElement(By.css('.session .quit')).click();
      const shown = await tiles(driver);
      let stored = storedTiles(app.data);
      for (let i = 0; i < 30 && stored.studied < 20; i++) {
        await sleep(100);
        stored = storedTiles(app.data);
      }
      assert.deepEqual(stored, { due: 0, studied: 20 });
      assert.deepEqual(shown, stored, 'Today as the session left it');
      await stopApp(app);
      process.env.XDG_DATA_HOME = app.data;
      Object.assign(app, await startApp());
      await waitUntilReady(app.driver);
      assert.deepEqual(await tiles(app.driver), stored, 'Today after a restart');
    });
});
