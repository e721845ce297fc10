// Times ts-fsrs on the inputs of BM_Schedule in bench/scheduling_bench.cpp (stabilities
// 0.1..100, difficulties 1..10, elapsed 0..119 days), configured as the engine schedules:
// long-term scheduler, no fuzz, default weights. Prints one JSON line.
import { fsrs, generatorParameters, createEmptyCard, State, FSRSAlgorithm } from 'ts-fsrs';

const params = generatorParameters({ enable_fuzz: false, enable_short_term: false });
const scheduler = fsrs(params);
const algorithm = new FSRSAlgorithm(params);
const DAY = 86400000;
const base = Date.UTC(2025, 0, 1, 12);

const inputs = [];
for (let i = 0; i < 1024; i++) {
  const stability = 0.1 + ((i * 37) % 1000) / 10;
  const difficulty = 1 + ((i * 53) % 900) / 100;
  const elapsed = (i * 17) % 120;
  const card = createEmptyCard(new Date(base));
  Object.assign(card, { stability, difficulty, state: State.Review, reps: 3, last_review: new Date(base) });
  inputs.push({ stability, difficulty, elapsed, card, now: new Date(base + elapsed * DAY) });
}

// Five samples of whole rounds over the 1024 inputs, each at least 300 ms, after a warm-up;
// reports the fastest and the median sample, as the C++ side does.
function time(name, fn) {
  for (let k = 0; k < 20000; k++) fn(inputs[k & 1023]);
  const samples = [];
  for (let sample = 0; sample < 5; sample++) {
    let calls = 0;
    const start = process.hrtime.bigint();
    let elapsedNs = 0n;
    while (elapsedNs < 300000000n) {
      for (let k = 0; k < 1024; k++) fn(inputs[k]);
      calls += 1024;
      elapsedNs = process.hrtime.bigint() - start;
    }
    samples.push(Number(elapsedNs) / calls);
  }
  samples.sort((a, b) => a - b);
  return { name, minNs: samples[0], medianNs: samples[2] };
}

let sink = 0;
// The public call that gives all four outcomes of a review, as `schedule` does.
const repeat = time('ts-fsrs repeat (four outcomes, Card objects and dates)', (input) => {
  const log = scheduler.repeat(input.card, input.now);
  sink += log[3].card.scheduled_days;
});
// The arithmetic alone: four next_state calls and four intervals with the same ordering.
const core = time('ts-fsrs next_state x4 + next_interval x4 (arithmetic only)', (input) => {
  const memory = { stability: input.stability, difficulty: input.difficulty };
  const r = algorithm.forgetting_curve(input.elapsed, input.stability);
  const intervals = [1, 2, 3, 4].map((g) =>
    algorithm.next_interval(algorithm.next_state(memory, input.elapsed, g, r).stability, input.elapsed));
  intervals[0] = Math.min(intervals[0], intervals[1]);
  intervals[1] = Math.max(intervals[1], intervals[0] + 1);
  intervals[2] = Math.max(intervals[2], intervals[1] + 1);
  intervals[3] = Math.max(intervals[3], intervals[2] + 1);
  sink += intervals[3];
});
console.log(JSON.stringify({ node: process.version, results: [repeat, core], sink: sink > 0 }));
