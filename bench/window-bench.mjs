// What the benchmarks in the real window share, besides the end-to-end tests' bridge calls
// and days: the progress file they start from, and the timing of a click or key press
// until the first frame after its answer.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { call, dayKey, startApp, stopApp, waitUntilReady } from '../e2e/lib/app.js';

export { call, dayKey };

export const quote = (text) => `'${text.replaceAll("'", "''")}'`;

// A first start lists the dictionary's words (and makes the progress file); `count` review
// states of its first words are then written straight into the file, the i-th with
// `repsOf(i)` repetitions, together with `moreSql` in the same transaction.
export async function writeStates(data, count, { repsOf = () => 2, moreSql = '' } = {}) {
  process.env.XDG_DATA_HOME = data;
  const app = await startApp();
  const ids = [];
  try {
    await waitUntilReady(app.driver);
    for (const { level } of await call(app.driver, 'levels_list')) {
      for (const row of await call(app.driver, 'level_words', { level })) ids.push(row.id);
    }
  } finally {
    await stopApp(app);
  }
  if (ids.length < count) throw new Error(`the dictionary has only ${ids.length} words`);
  const rows = ids.slice(0, count).map((id, i) => {
    const last = dayKey(-(i % 60));
    const next = dayKey((i % 90) - 30);
    return `(${quote(id)},5,5,2.5,5,${repsOf(i)},0,'${last}','${next}','[3]',1700000000)`;
  });
  execFileSync('sqlite3', [path.join(data, 'tesmel', 'progress.sqlite3')],
    { input: `BEGIN;\nINSERT INTO states VALUES ${rows.join(',\n')};\n${moreSql}COMMIT;\n` });
}

// In the page: a click on an element matching `target` (or, when it is null, a key press)
// starts a timing, which ends at the first frame after `ready` (a function body returning
// true) holds: a frame, then a task.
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

// Milliseconds from the click or key press `act()` makes to the frame after `readyBody` holds.
export async function timed(driver, target, readyBody, act) {
  await driver.executeScript(`${probe}; window.__timed(arguments[0], () => { ${readyBody} })
    .then((ms) => { window.__timing = ms; });`, target);
  await act();
  await driver.wait(() => driver.executeScript('return window.__timing !== null'), 10000);
  return driver.executeScript('return window.__timing');
}
