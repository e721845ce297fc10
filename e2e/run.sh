#!/usr/bin/env bash
# Runs the end-to-end tests against the real application (build/release/host/tesmel, or
# $TESMEL_BUILD_DIR/host/tesmel) under Xvfb, each group inside its own session bus with a
# throw-away HOME: with an unlocked gnome-keyring and a PulseAudio null sink, and once with
# no Secret Service at all. Screenshots of failures land in e2e/artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
with_secret_service="$root/tests/support/with-secret-service.sh"

if [ "${1:-}" = --inside ]; then
  shift
  # Audio output for the web view's media; a null sink plays into nothing.
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --load="module-null-sink sink_name=nullout" \
    --load="module-native-protocol-unix" >/dev/null 2>&1 &
  pulse=$!
  # Waited for: it writes into the throw-away HOME until it has ended.
  trap 'kill $pulse 2>/dev/null; wait $pulse 2>/dev/null || true' EXIT
  cd "$here"
  node --test --test-concurrency=1 "$@"
  exit
fi

binary="${TESMEL_BUILD_DIR:-$root/build/release}/host/tesmel"
[ -x "$binary" ] || { echo "e2e: $binary is not built (scripts/build.sh release)" >&2; exit 1; }
[ -d "$here/node_modules" ] || { echo "e2e: run scripts/setup.sh first (npm ci in e2e/)" >&2; exit 1; }
# The cases that need core-image entries and sense questions run on a build embedding the
# small dictionary and relations of e2e/fixtures (lib/app.js FIXTURE_BINARY).
"$root/scripts/build.sh" e2e-fixture --target tesmel >/dev/null
rm -rf "$here/artifacts"

source "$root/tests/support/xvfb.sh"

status=0
"$with_secret_service" keyring "$0" --inside tests/window.test.js tests/a11y.test.js tests/credentials.test.js tests/shortcuts.test.js tests/shell.test.js tests/today.test.js tests/tabs.test.js tests/compact.test.js tests/session.test.js tests/learner-window.test.js tests/failures.test.js tests/update.test.js tests/durable.test.js tests/vocab.test.js tests/sync.test.js || status=1
"$with_secret_service" none "$0" --inside tests/no-secret-service.test.js || status=1
exit $status
