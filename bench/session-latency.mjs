// The driver of bench/session-latency.sh: a fresh data folder, a session over the level's
// new words, and the page's own timings of each key press to the next painted card.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { invoke, startApp, stopApp, waitUntilReady } from '../e2e/lib/app.js';

const cards = Number(process.argv[2] || 200);
// Time between a scene painted and the next key, as a learner reading the card would leave.
const pause = Number(process.argv[3] || 0);
const wait = () => new Promise((resolve) => setTimeout(resolve, pause));
process.env.XDG_DATA_HOME = mkdtempSync(path.join(tmpdir(), 'tesmel-bench-'));
const app = await startApp();
const { driver } = app;
try {
  await waitUntilReady(driver);
  await driver.wait(() => driver.executeScript('return !!document.querySelector("button.start")'), 10000);
  await driver.executeScript('document.querySelector("button.start").click()');
  await driver.wait(() => driver.executeScript('return !!document.querySelector(".session .headword")'), 10000);
  // The probe: a key press starts a timing; the timing ends at the first frame after the
  // scene it asked for (the back, or the next word's front) is in the page.
  await driver.executeScript(`
    window.__timings = { grade: [], turn: [], gradeFromHandler: [], turnFromHandler: [] };
    let pending = null;
    const scene = () => {
      const head = document.querySelector('.session .headword');
      return (document.querySelector('.grade-buttons') ? 'back:' : 'front:') + (head ? head.textContent : '');
    };
    // Registered before the session's own handler (capture on the window), so that the
    // handler time is taken before the session does its work.
    window.addEventListener('keydown', (event) => {
      if (event.key !== ' ') return;
      const from = scene();
      pending = { kind: from.startsWith('back') ? 'grade' : 'turn', from, start: event.timeStamp,
        handled: performance.now() };
    }, true);
    new MutationObserver(() => {
      if (!pending) return;
      const now = scene();
      if (now === pending.from || now.endsWith(':')) return;
      const done = pending;
      pending = null;
      requestAnimationFrame(() => setTimeout(() => {
        const painted = performance.now();
        window.__timings[done.kind].push(painted - done.start);
        window.__timings[done.kind + 'FromHandler'].push(painted - done.handled);
      }, 0));
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
  const scene = () => driver.executeScript(
    'return (document.querySelector(".grade-buttons") ? "back:" : "front:") + (document.querySelector(".session .headword")?.textContent ?? "")');
  for (let i = 0; i < cards; i++) {
    const front = await scene();
    await wait();
    await driver.actions().sendKeys(' ').perform();
    await driver.wait(async () => (await scene()).startsWith('back:'), 5000);
    await wait();
    await driver.actions().sendKeys(' ').perform();
    await driver.wait(async () => { const s = await scene(); return s.startsWith('front:') && s !== front && s !== 'front:'; }, 5000);
  }
  await new Promise((resolve) => setTimeout(resolve, 200));
  const timings = await driver.executeScript('return window.__timings');
  const summary = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
    return `n=${sorted.length} median ${at(0.5).toFixed(1)} ms, p99 ${at(0.99).toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms`;
  };
  const status = await invoke(driver, 'app_status', {});
  console.log(`words in the dictionary: ${status.value?.words}`);
  console.log(`grade (Space on a back) -> next front painted, from the key event's time stamp: ${summary(timings.grade)}`);
  console.log(`                                             from the page's key handler:      ${summary(timings.gradeFromHandler)}`);
  console.log(`turn (Space on a front) -> back painted,     from the key event's time stamp: ${summary(timings.turn)}`);
  console.log(`                                             from the page's key handler:      ${summary(timings.turnFromHandler)}`);
} finally {
  await stopApp(app);
}
