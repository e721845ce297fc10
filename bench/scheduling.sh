#!/usr/bin/env bash
# Scheduling benchmarks, with ts-fsrs timed in the same run on the same `schedule` inputs.
#   bash bench/scheduling.sh            (builds build/release first)
# Prints the Google Benchmark medians of five repetitions, the ts-fsrs figures, and the
# ratio of `schedule` calls per second.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" release --target scheduling_bench >/dev/null
[ -d "$root/bench/fsrs-peer/node_modules" ] || (cd "$root/bench/fsrs-peer" && npm ci --no-audit --no-fund --loglevel=error)

ours=$(mktemp)
trap 'rm -f "$ours"' EXIT
"$root/build/release/bench/scheduling_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$ours" --benchmark_out_format=json | grep -E '^BM_.*_median'
theirs=$(cd "$root/bench/fsrs-peer" && node bench.mjs)

node - "$ours" "$theirs" <<'JS'
const fs = require('fs');
const ours = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const theirs = JSON.parse(process.argv[3]);
const median = ours.benchmarks.find((b) => b.name === 'BM_Schedule_median');
const oursNs = median.real_time;  // ns per schedule call
console.log(`\nschedule (four outcomes per call), same 1024 inputs, ${theirs.node}:`);
console.log(`  tesmel schedule                  ${oursNs.toFixed(0).padStart(6)} ns/call  ${(1e9 / oursNs / 1e6).toFixed(2)} M calls/s`);
for (const r of theirs.results) {
  console.log(`  ${r.name}\n                                   ${r.nsPerCall.toFixed(0).padStart(6)} ns/call  ` +
              `${(r.callsPerSecond / 1e6).toFixed(2)} M calls/s  -> tesmel is ${(r.nsPerCall / oursNs).toFixed(1)}x faster`);
}
JS
