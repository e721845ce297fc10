#!/usr/bin/env bash
# The vocabulary size in the real window under Xvfb, drawn as the learner's window draws:
# with 12,000 review states and 60 stored measurements, the time from a click on 記録 to
# the card showing the estimate (the first opening, then each later one); and over full
# measurements, the time from a digit's key press to the next question painted, p50/p99.
#
#   bench/vocab-latency.sh [runs] [measurements]   the release build; default 20 runs, 2 measurements
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
if [ "${1:-}" = --inside ]; then
  cd "$root/e2e"
  exec node "$root/bench/vocab-latency.mjs" "$2" "$3"
fi
measurements=${2:-2}
# The switches tesmel sets for the learner's own window (chooseDrawing in host/window.cpp),
# which a view made for WebDriver does not take by itself.
export WEBKIT_DISABLE_COMPOSITING_MODE=1 GDK_GL=disable WEBKIT_DISABLE_DMABUF_RENDERER=1 \
  WEBKIT_WEB_RENDER_DEVICE_FILE=/dev/null
[ -x "${TESMEL_BUILD_DIR:-$root/build/release}/host/tesmel" ] || { echo "build the release first" >&2; exit 1; }
source "$root/tests/support/xvfb.sh"
"$root/tests/support/with-secret-service.sh" keyring "$0" --inside "$runs" "$measurements"
