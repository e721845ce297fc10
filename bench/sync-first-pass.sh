#!/usr/bin/env bash
# A first full sync in the real window under Xvfb, against tesmel-server on loopback: one
# device holding a review state for every word of the dictionary makes a new key (its
# first pass sends them all); then, for each run, a fresh device (its own session, keyring
# and data folder) takes that key: the time from the press of このキーで同期する to
# "同期しました" painted, and every frame the page drew meanwhile.
#
#   bench/sync-first-pass.sh [runs]   the release build (scripts/build.sh release); default 5 runs
#   TESMEL_BENCH_FULL=1 bench/sync-first-pass.sh [runs]
#                                     a release build embedding the generated dictionary of the
#                                     shipped size (12,024 entries, bench/make-full-dictionary.py),
#                                     built into build/bench-host as bench/host-startup.sh does
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
# The switches tesmel sets for the learner's own window (chooseDrawing in host/window.cpp),
# which a view made for WebDriver does not take by itself.
export WEBKIT_DISABLE_COMPOSITING_MODE=1 GDK_GL=disable WEBKIT_DISABLE_DMABUF_RENDERER=1 \
  WEBKIT_WEB_RENDER_DEVICE_FILE=/dev/null
if [ -n "${TESMEL_BENCH_FULL:-}" ]; then
  export TESMEL_BUILD_DIR="$root/build/bench-host"
  mkdir -p "$TESMEL_BUILD_DIR"
  python3 "$root/bench/make-full-dictionary.py" "$TESMEL_BUILD_DIR/full-words.json"
  cmake -S "$root" -B "$TESMEL_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DTESMEL_DICTIONARY_FILE="$TESMEL_BUILD_DIR/full-words.json" >/dev/null
  cmake --build "$TESMEL_BUILD_DIR" --target tesmel tesmel-server -j3 >/dev/null
fi
build="${TESMEL_BUILD_DIR:-$root/build/release}"
[ -x "$build/host/tesmel" ] && [ -x "$build/server/tesmel-server" ] || { echo "build the release first" >&2; exit 1; }
source "$root/tests/support/xvfb.sh"
cd "$root/e2e"
exec node "$root/bench/sync-first-pass.mjs" "$runs"
