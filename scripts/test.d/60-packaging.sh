#!/usr/bin/env bash
# The release as a learner and a distribution get it: scripts/release.sh on the release
# build with a throw-away minisign key; the .desktop file, the AppStream metadata and the
# .deb checked by their validators; the per-user archive installed into a throw-away
# XDG_DATA_HOME, started, and removed again.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${TESMEL_BUILD_DIR:-$root/build/release}"
work=$(mktemp -d -t tesmel-packaging-XXXXXX)
trap 'rm -rf "$work"' EXIT

minisign -G -W -p "$work/key.pub" -s "$work/key.key" >/dev/null
"$root/scripts/release.sh" --build-dir "$build" --secret-key "$work/key.key" --public-key "$work/key.pub" \
  --base-url http://127.0.0.1:9/downloads/tesmel --out "$work/out" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
archive="$work/out/tesmel-$version-linux-x86_64.tar.gz"
deb=$(ls "$work"/out/tesmel_*.deb)

minisign -V -q -p "$work/key.pub" -m "$archive"
grep -q "\"version\":\"$version\"" "$work/out/latest.json"

mkdir "$work/tree"
tar -xzf "$archive" -C "$work/tree"
desktop-file-validate "$work/tree/share/applications/com.quillmarsh.tesmel.desktop"
appstreamcli validate --no-net --explain "$work/tree/share/metainfo/com.quillmarsh.tesmel.metainfo.xml" >/dev/null
for size in 16 24 32 48 64 128 256 512; do
  test -s "$work/tree/share/icons/hicolor/${size}x${size}/apps/com.quillmarsh.tesmel.png"
done

# lintian: no error; warnings and notes are shown, not fatal.
lintian --fail-on error "$deb" || {
  echo "packaging: lintian found errors in $(basename "$deb")" >&2; exit 1; }
dpkg-deb --field "$deb" Depends | grep -q libwebkit2gtk-4.1
apt-get install --simulate -qq "$deb" >/dev/null

export XDG_DATA_HOME="$work/data"
"$work/tree/share/tesmel/install-user.sh" >/dev/null
installed="$XDG_DATA_HOME/tesmel-app/current/bin/tesmel"
[ "$("$installed" --version)" = "tesmel $version" ]
grep -qx "Exec=\"$XDG_DATA_HOME/tesmel-app/current/bin/tesmel\"" \
  "$XDG_DATA_HOME/applications/com.quillmarsh.tesmel.desktop"
desktop-file-validate "$XDG_DATA_HOME/applications/com.quillmarsh.tesmel.desktop"
test -s "$XDG_DATA_HOME/icons/hicolor/48x48/apps/com.quillmarsh.tesmel.png"
"$work/tree/share/tesmel/install-user.sh" >/dev/null  # again: a reinstall of the same version
[ "$("$installed" --version)" = "tesmel $version" ]
"$work/tree/share/tesmel/install-user.sh" --remove >/dev/null
[ ! -e "$XDG_DATA_HOME/tesmel-app" ] && [ ! -e "$XDG_DATA_HOME/applications/com.quillmarsh.tesmel.desktop" ]
echo "packaging: every check passed"
