// Runs the same rating sequences through ts-fsrs and through tesmel-tool and reports every
// difference. ts-fsrs is configured as the engine schedules: long-term scheduler (short-term
// steps off), no fuzz, default FSRS-6 weights, reviews at whole days (UTC noon).
//
//   node compare.mjs PATH/TO/tesmel-tool [SEQUENCES] [SEED]
//
// Each review step compares the four-way preview (`tesmel-tool schedule` against
// ts-fsrs `repeat`) and the graded state (`tesmel-tool apply` against the chosen outcome).
// After a difference the ts-fsrs card is set to the engine's state, so that one difference
// is reported once instead of spreading through the rest of the sequence.
import { spawnSync } from 'node:child_process';
import { fsrs, generatorParameters, createEmptyCard, State, FSRSAlgorithm } from 'ts-fsrs';

const [tool, sequencesArg = '300', seedArg = '20240501'] = process.argv.slice(2);
if (!tool) {
  console.error('usage: node compare.mjs PATH/TO/tesmel-tool [SEQUENCES] [SEED]');
  process.exit(2);
}

const DEFAULT_W = [0.212, 1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001, 1.8722, 0.1666, 0.796, 1.4835,
                   0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542];
const params = generatorParameters({ enable_fuzz: false, enable_short_term: false });
const scheduler = fsrs(params);
const algorithm = new FSRSAlgorithm(params);

// The configuration must match before any comparison means something.
const configProblems = [];
const w = Array.from(scheduler.parameters.w);
if (w.length !== 21 || w.some((x, i) => x !== DEFAULT_W[i])) configProblems.push(`weights differ: ${w}`);
if (scheduler.parameters.request_retention !== 0.9) configProblems.push('request_retention is not 0.9');
if (scheduler.parameters.maximum_interval !== 36500) configProblems.push('maximum_interval is not 36500');
if (scheduler.parameters.enable_fuzz || scheduler.parameters.enable_short_term) configProblems.push('fuzz or short-term on');
if (algorithm.interval_modifier !== 1) configProblems.push(`interval modifier ${algorithm.interval_modifier}`);
if (configProblems.length) {
  console.error('ts-fsrs cannot be configured to match:\n  ' + configProblems.join('\n  '));
  process.exit(2);
}

// Days as "YYYY-MM-DD"; ts-fsrs sees the same day at 12:00 UTC, so its UTC day count is ours.
const DAY_MS = 86400000;
const toDate = (day) => new Date(`${day}T12:00:00Z`);
const toDay = (date) => date.toISOString().slice(0, 10);
const addDays = (day, n) => toDay(new Date(toDate(day).getTime() + n * DAY_MS));
const daysBetween = (a, b) => Math.round((toDate(b) - toDate(a)) / DAY_MS);

let spawns = 0;
function runTool(command, input) {
  spawns++;
  const run = spawnSync(tool, [command], { input: JSON.stringify(input), encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`tesmel-tool ${command} failed: ${run.stderr}`);
  return JSON.parse(run.stdout);
}

const differences = [];
let comparisons = 0;
function check(where, field, ours, theirs, context) {
  comparisons++;
  if (ours !== theirs) differences.push({ where, field, ours, theirs, ...context });
}

// ts-fsrs card for an engine memory last reviewed on `lastDay`.
function reviewCard(stability, difficulty, lastDay, reps, lapses) {
  const card = createEmptyCard(toDate(lastDay));
  return Object.assign(card, { stability, difficulty, state: State.Review, reps, lapses, last_review: toDate(lastDay) });
}

// Four-way preview from one memory: engine `schedule` against ts-fsrs `repeat`.
function comparePreview(where, card, memory, elapsed, day) {
  const ours = runTool('schedule', { stability: memory.stability, difficulty: memory.difficulty, elapsed });
  const theirs = scheduler.repeat(card, toDate(day));
  const context = { input: { ...memory, elapsed } };
  for (let g = 1; g <= 4; g++) {
    check(`${where} preview grade ${g}`, 'stability', ours[g - 1].stability, theirs[g].card.stability, context);
    check(`${where} preview grade ${g}`, 'difficulty', ours[g - 1].difficulty, theirs[g].card.difficulty, context);
    check(`${where} preview grade ${g}`, 'interval', ours[g - 1].interval, theirs[g].card.scheduled_days, context);
  }
  return theirs;
}

// 1. Edge inputs: a grid of memories and elapsed times, including the table's extremes.
const edgeStabilities = [0.001, 0.1, 0.212, 1, 2.3065, 13.82690327, 100, 1000, 36500];
const edgeDifficulties = [1, 2.11810397, 5.5, 10];
const edgeElapsed = [0, 1, 3, 10, 100, 1000, 36500];
for (const stability of edgeStabilities) {
  for (const difficulty of edgeDifficulties) {
    for (const elapsed of edgeElapsed) {
      const last = '2000-01-01';
      comparePreview(`edge S=${stability} D=${difficulty} t=${elapsed}`, reviewCard(stability, difficulty, last, 3, 0),
                     { stability, difficulty }, elapsed, addDays(last, elapsed));
    }
  }
}

// 2. Rating sequences from a seeded generator: grades weighted towards good; reviews on
// the same day, early, on time, late and years late.
function mulberry32(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const random = mulberry32(Number(seedArg));
const pick = (n) => Math.floor(random() * n);
const grade = () => { const x = random(); return x < 0.15 ? 1 : x < 0.3 ? 2 : x < 0.85 ? 3 : 4; };
function gap(interval) {
  const x = random();
  if (x < 0.05) return 0;
  if (x < 0.2) return interval > 1 ? 1 + pick(interval - 1) : 0;
  if (x < 0.6) return interval;
  if (x < 0.9) return interval + pick(3 * interval + 1);
  return pick(3650);
}

const sequences = Number(sequencesArg);
let steps = 0;
for (let s = 0; s < sequences; s++) {
  let day = addDays('2024-01-01', pick(365));
  let state = { wordID: `seq${s}`, stability: 0, difficulty: 0, ease: 2.5, interval: 0, reps: 0, lapses: 0,
                lastReview: null, nextReview: day, recent: [], updatedAt: 0 };
  let card = createEmptyCard(toDate(day));
  const length = 1 + pick(12);
  for (let k = 0; k < length; k++) {
    const where = `sequence ${s} step ${k}`;
    const g = grade();
    const elapsed = state.lastReview ? daysBetween(state.lastReview, day) : 0;
    const memory = { stability: state.stability, difficulty: state.difficulty };
    const theirs = comparePreview(where, card, memory, elapsed, day)[g].card;
    const ours = runTool('apply', { state, rating: g, today: day, now: 1700000000 + steps });
    const context = { input: { ...memory, elapsed, grade: g } };
    const before = differences.length;
    check(where, 'stability', ours.stability, theirs.stability, context);
    check(where, 'difficulty', ours.difficulty, theirs.difficulty, context);
    check(where, 'interval', ours.interval, theirs.scheduled_days, context);
    check(where, 'nextReview', ours.nextReview, toDay(theirs.due), context);
    check(where, 'lastReview', ours.lastReview, toDay(theirs.last_review), context);
    check(where, 'reps', ours.reps, theirs.reps, context);
    check(where, 'lapses', ours.lapses, theirs.lapses, context);
    steps++;
    state = ours;
    card = differences.length > before
        ? reviewCard(ours.stability, ours.difficulty, ours.lastReview, ours.reps, ours.lapses)
        : theirs;
    day = addDays(day, gap(ours.interval));
  }
}

console.log(`ts-fsrs ${scheduler.constructor.name} with w = default FSRS-6 weights, retention 0.9, maximum 36500, ` +
            'no fuzz, no short-term steps');
console.log(`${edgeStabilities.length * edgeDifficulties.length * edgeElapsed.length} edge inputs, ${sequences} sequences, ` +
            `${steps} graded reviews, ${comparisons} values compared, ${spawns} tesmel-tool runs`);
console.log(`${differences.length} differences`);
for (const d of differences) console.log(JSON.stringify(d));
process.exit(differences.length ? 1 : 0);
