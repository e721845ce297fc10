#!/usr/bin/env bash
# The screens' type check and their Vitest tests (ui/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/ui"
npm test --silent
