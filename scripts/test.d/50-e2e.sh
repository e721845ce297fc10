#!/usr/bin/env bash
# End-to-end tests of the real window (release build) under Xvfb, WebKitWebDriver and
# selenium-webdriver; see e2e/run.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exec "$root/e2e/run.sh"
