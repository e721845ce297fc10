#!/usr/bin/env bash
# Configures and builds one of the two build trees:
#   scripts/build.sh release   optimised, for the application, tools and benchmarks (build/release)
#   scripts/build.sh test      AddressSanitizer + UndefinedBehaviorSanitizer, warnings as errors (build/test)
#   scripts/build.sh e2e-fixture  optimised, embedding the small dictionary and relations of
#                              e2e/fixtures instead of the generated ones (build/e2e-fixture)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}; shift || true
case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  test)    flags=(-DCMAKE_BUILD_TYPE=Debug -DTESMEL_SANITIZE=ON -DTESMEL_WERROR=ON) ;;
  e2e-fixture) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESMEL_DICTIONARY_FILE="$root/e2e/fixtures/words.json"
                      -DTESMEL_RELATIONS_FILE="$root/e2e/fixtures/relations.json") ;;
  *) echo "build.sh: unknown build '$kind' (release, test or e2e-fixture)" >&2; exit 2 ;;
esac
dir="$root/build/$kind"
# Precompiled headers carry their own time stamps; let ccache reuse them all the same.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Paths relative to the checkout, so that several checkouts of the tree share one cache.
export CCACHE_BASEDIR="$root"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${flags[@]}" >/dev/null
fi
cmake --build "$dir" "$@"
