#!/usr/bin/env bash
# From a key press to the next card painted, in the real window under Xvfb: a scripted
# review session of N cards (default 200) graded with Space, Space through WebDriver. The
# page times each grading key from the key event's time stamp to the first frame after the
# next word's front is in the page (a frame callback, then a task after that frame), and
# likewise each turn (Space on a front to its back painted) beside it. Prints median and
# 99th percentile of both.
#
#   bench/session-latency.sh [cards] [pause-ms]   the release build (scripts/build.sh release);
#                                                 pause-ms: wait before each key (default 0)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cards=${1:-200}
pause=${2:-0}
if [ "${1:-}" = --inside ]; then
  cd "$root/e2e"
  exec node "$root/bench/session-latency.mjs" "$2" "$3"
fi
# The learner's window draws without GPU compositing, GTK's GL or a GPU device, but a view
# made for WebDriver keeps them (screenshots need them); the switches tesmel sets for itself
# (chooseDrawing in host/window.cpp) make the driven view draw like the learner's.
# TESMEL_BENCH_COMPOSITED=1 measures the composited drawing instead.
[ -n "${TESMEL_BENCH_COMPOSITED:-}" ] ||
  export WEBKIT_DISABLE_COMPOSITING_MODE=1 GDK_GL=disable WEBKIT_DISABLE_DMABUF_RENDERER=1 \
    WEBKIT_WEB_RENDER_DEVICE_FILE=/dev/null
[ -x "${TESMEL_BUILD_DIR:-$root/build/release}/host/tesmel" ] || { echo "build the release first" >&2; exit 1; }
source "$root/tests/support/xvfb.sh"
"$root/tests/support/with-secret-service.sh" keyring "$0" --inside "$cards" "$pause"
