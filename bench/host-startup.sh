#!/usr/bin/env bash
# Start-up of the real application under Xvfb: from process start to the first painted
# frame of the page, and to "dictionary and progress loaded" (the engine's ready), as the
# median of repeated runs; and the resident memory of the whole application (tesmel and
# every WebKit process it started) once started.
#
#   bench/host-startup.sh [runs]            the release build (embedded dictionary as built)
#   TESMEL_BENCH_FULL=1 bench/host-startup.sh [runs]
#                                           also a build embedding a generated dictionary
#                                           of the full size (12,024 entries, ~17.4 MB)
#   TESMEL_BENCH_BASELINE=BINARY bench/host-startup.sh [runs]
#                                           also another tesmel (e.g. a copy of main's
#                                           release build), one start of each in turn
# Each run has a fresh HOME (empty progress store) inside its own session bus with an
# unlocked gnome-keyring. Times come from the application's debug log (G_MESSAGES_DEBUG).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-15}

if [ "${1:-}" = --one ]; then
  # Inside the session bus: one start, printing "paint_ms loaded_ms ready_ms rss_kb pss_kb":
  # loaded when the worker has the dictionary and progress, ready when the main loop has them.
  binary=$2
  log=$(mktemp)
  start=$(date +%s%3N)
  G_MESSAGES_DEBUG=tesmel "$binary" >"$log" 2>&1 &
  app=$!
  for _ in $(seq 300); do
    grep -q 'firstPaint' "$log" && grep -q ' ready at ' "$log" && break
    sleep 0.02
  done
  sleep 2  # let the web process settle before reading memory
  pids=$app
  frontier=$app
  while [ -n "$frontier" ]; do
    next=""
    for parent in $frontier; do
      for child in $(cat /proc/"$parent"/task/*/children 2>/dev/null); do next="$next $child"; done
    done
    pids="$pids $next"
    frontier=$next
  done
  rss=0; pss=0
  for pid in $pids; do
    [ -r /proc/"$pid"/smaps_rollup ] || continue
    if [ -n "${TESMEL_BENCH_PROCESSES:-}" ]; then  # a file to list the processes in
      echo "$(tr '\0' ' ' </proc/"$pid"/cmdline | cut -c1-80): $(awk '/^Rss:/ {r=$2} /^Pss:/ {p=$2} END {print r " kB RSS, " p " kB PSS"}' /proc/"$pid"/smaps_rollup)" >>"$TESMEL_BENCH_PROCESSES"
    fi
    rss=$((rss + $(awk '/^Rss:/ {print $2}' /proc/"$pid"/smaps_rollup)))
    pss=$((pss + $(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup)))
  done
  paint=$(sed -n 's/.*"firstPaint":\([0-9.]*\).*/\1/p' "$log" | head -1)
  loaded=$(sed -n 's/.* progress loaded at \([0-9]*\) ms.*/\1/p' "$log" | head -1)
  ready=$(sed -n 's/.* ready at \([0-9]*\) ms.*/\1/p' "$log" | head -1)
  kill "$app"; wait "$app" 2>/dev/null || true
  rm -f "$log"
  awk -v s="$start" -v p="${paint:-0}" -v l="${loaded:-0}" -v r="${ready:-0}" -v rss="$rss" -v pss="$pss" \
    'BEGIN { printf "%.0f %.0f %.0f %d %d\n", p - s, l - s, r - s, rss, pss }'
  exit
fi

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

one() {  # binary: appends one start's figures to the file $2
  # Services started on the bus may print to standard output too: keep only the figures.
  "$root/tests/support/with-secret-service.sh" keyring "$0" --one "$1" 2>/dev/null |
    grep -E '^-?[0-9]+ -?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+$' >>"$2" || true
}

report() {  # label results-file
  local label=$1 results=$2
  [ -s "$results" ] || { echo "bench: no run of $label produced figures" >&2; exit 1; }
  printf '| %s | %s | %s | %s | %s | %s | %d |\n' "$label" \
    "$(cut -d' ' -f1 "$results" | median)" "$(cut -d' ' -f2 "$results" | median)" \
    "$(cut -d' ' -f3 "$results" | median)" \
    "$(cut -d' ' -f4 "$results" | median | awk '{ printf "%.0f", $1 / 1024 }')" \
    "$(cut -d' ' -f5 "$results" | median | awk '{ printf "%.0f", $1 / 1024 }')" "$(wc -l <"$results")"
}

measure() {  # label binary [baseline-label baseline-binary]: starts alternate when there are two
  local ours theirs
  ours=$(mktemp); theirs=$(mktemp)
  for _ in $(seq "$runs"); do
    one "$2" "$ours"
    [ -z "${4:-}" ] || one "$4" "$theirs"
  done
  [ -z "${4:-}" ] || report "$3" "$theirs"
  report "$1" "$ours"
  rm -f "$ours" "$theirs"
}

"$root/scripts/build.sh" release >/dev/null
source "$root/tests/support/xvfb.sh"

echo "| build | first paint (ms) | dictionary + progress loaded (ms) | ready on the main loop (ms) | RSS (MB) | PSS (MB) | runs |"
echo "|---|---|---|---|---|---|---|"
measure "release, $(basename "$(cat "$root/build/release/host/embedded-dictionary.txt")")" \
  "$root/build/release/host/tesmel" ${TESMEL_BENCH_BASELINE:+"baseline: $TESMEL_BENCH_BASELINE" "$TESMEL_BENCH_BASELINE"}

if [ -n "${TESMEL_BENCH_FULL:-}" ]; then
  full="$root/build/bench-host"
  mkdir -p "$full"
  python3 "$root/bench/make-full-dictionary.py" "$full/full-words.json"
  cmake -S "$root" -B "$full" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DTESMEL_DICTIONARY_FILE="$full/full-words.json" >/dev/null
  cmake --build "$full" --target tesmel >/dev/null
  measure "release, generated full-size dictionary" "$full/host/tesmel"
fi
