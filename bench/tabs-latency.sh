#!/usr/bin/env bash
# The レベル and 記録 tabs in the real window under Xvfb, drawn as the learner's window draws:
# with 12,000 review states stored, the time from a click on 記録 to the record painted, and
# from a click on Lv.01 (about 1,000 words) to its list painted; then the list scrolled end
# to end, one step per frame, with the longest frame. Each figure is the median of `runs`.
#
#   bench/tabs-latency.sh [runs]     the release build (scripts/build.sh release); default 20 runs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
if [ "${1:-}" = --inside ]; then
  cd "$root/e2e"
  exec node "$root/bench/tabs-latency.mjs" "$2"
fi
# The switches tesmel sets for the learner's own window (chooseDrawing in host/window.cpp),
# which a view made for WebDriver does not take by itself.
export WEBKIT_DISABLE_COMPOSITING_MODE=1 GDK_GL=disable WEBKIT_DISABLE_DMABUF_RENDERER=1 \
  WEBKIT_WEB_RENDER_DEVICE_FILE=/dev/null
[ -x "${TESMEL_BUILD_DIR:-$root/build/release}/host/tesmel" ] || { echo "build the release first" >&2; exit 1; }
source "$root/tests/support/xvfb.sh"
"$root/tests/support/with-secret-service.sh" keyring "$0" --inside "$runs"
