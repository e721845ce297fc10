#!/usr/bin/env bash
# Scheduling benchmarks, with ts-fsrs timed in the same run on the same `schedule` inputs.
#   bash bench/scheduling.sh            (builds build/release first)
# Prints, per benchmark, the fastest and the median of ten repetitions (the fastest is the
# figure least disturbed by other work on a shared machine), then the ts-fsrs figures and
# the ratios of `schedule` calls per second.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" release --target scheduling_bench >/dev/null
[ -d "$root/bench/fsrs-peer/node_modules" ] || (cd "$root/bench/fsrs-peer" && npm ci --no-audit --no-fund --loglevel=error)

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
ours=$("$root/build/release/bench/scheduling_bench" --benchmark_repetitions=10 --benchmark_format=json 2>/dev/null)
theirs=$(cd "$root/bench/fsrs-peer" && node bench.mjs)

node - "$ours" "$theirs" <<'JS'
const ours = JSON.parse(process.argv[2]).benchmarks.filter((b) => b.run_type === 'iteration');
const theirs = JSON.parse(process.argv[3]);
const samples = {};
for (const b of ours) (samples[b.run_name] ??= []).push(b.real_time);  // in the benchmark's unit
const stats = {};
for (const [name, values] of Object.entries(samples)) {
  values.sort((a, b) => a - b);
  stats[name] = { min: values[0], median: values[values.length >> 1] };
}
const unit = { BM_Schedule: 'ns' };
console.log('tesmel (Google Benchmark, 10 repetitions)      fastest     median');
for (const [name, s] of Object.entries(stats)) {
  const u = unit[name] ?? 'ms';
  console.log(`  ${name.padEnd(44)} ${s.min.toFixed(u === 'ns' ? 0 : 3).padStart(7)} ${u} ${s.median.toFixed(u === 'ns' ? 0 : 3).padStart(7)} ${u}`);
}
const mine = stats.BM_Schedule;
console.log(`\nschedule: four outcomes per call, the same 1024 inputs; Node.js ${theirs.node}`);
console.log(`  tesmel schedule: ${mine.min.toFixed(0)} ns fastest, ${mine.median.toFixed(0)} ns median ` +
            `(${(1e3 / mine.median).toFixed(2)} M calls/s)`);
for (const r of theirs.results) {
  console.log(`  ${r.name}: ${r.minNs.toFixed(0)} ns fastest, ${r.medianNs.toFixed(0)} ns median ` +
              `(${(1e3 / r.medianNs).toFixed(2)} M calls/s)\n` +
              `    tesmel is ${(r.minNs / mine.min).toFixed(1)}x faster (fastest), ${(r.medianNs / mine.median).toFixed(1)}x (median)`);
}
JS
