#!/bin/sh
# Installs the Tesmel tree this script belongs to for the current user, or removes it:
#   share/tesmel/install-user.sh            install (or reinstall) this version
#   share/tesmel/install-user.sh --remove   remove the per-user install
# The tree goes to $XDG_DATA_HOME/tesmel-app/versions/<version>, `current` names it, and
# the application menu entry and icons are registered under $XDG_DATA_HOME. Updates from
# inside the application replace `current` the same way. Progress is kept elsewhere
# ($XDG_DATA_HOME/tesmel) and is never touched.
set -eu
data=${XDG_DATA_HOME:-$HOME/.local/share}
root="$data/tesmel-app"
app_id=com.quillmarsh.tesmel
desktop="$data/applications/$app_id.desktop"

if [ "${1:-}" = --remove ]; then
  rm -rf "$root" "$desktop"
  find "$data/icons/hicolor" -name "$app_id.*" -delete 2>/dev/null || true
  echo "Tesmel removed (your progress in $data/tesmel is kept)."
  exit 0
fi
[ $# -eq 0 ] || { echo "usage: $0 [--remove]" >&2; exit 2; }

tree=$(cd "$(dirname "$0")/../.." && pwd)
version=$("$tree/bin/tesmel" --version | sed -n 's/^tesmel //p')
[ -n "$version" ] || { echo "install-user.sh: $tree/bin/tesmel does not say its version" >&2; exit 1; }

mkdir -p "$root/versions"
incoming="$root/versions/.incoming-$$"
rm -rf "$incoming"
cp -a "$tree" "$incoming"
if [ -e "$root/versions/$version" ] && [ "$(readlink "$root/current" 2>/dev/null)" = "versions/$version" ]; then
  # Reinstalling the running version: switch to the fresh copy under another name first.
  mv "$incoming" "$root/versions/$version.reinstall"
  ln -sfn "versions/$version.reinstall" "$root/.incoming-current"
  mv -T "$root/.incoming-current" "$root/current"
  rm -rf "$root/versions/$version"
  mv "$root/versions/$version.reinstall" "$root/versions/$version"
else
  rm -rf "$root/versions/$version"
  mv "$incoming" "$root/versions/$version"
fi
ln -sfn "versions/$version" "$root/.incoming-current"
mv -T "$root/.incoming-current" "$root/current"
for old in "$root/versions"/*; do
  [ "$old" = "$root/versions/$version" ] || rm -rf "$old"
done

mkdir -p "$data/applications"
sed "s|^Exec=tesmel$|Exec=\"$root/current/bin/tesmel\"|" "$tree/share/applications/$app_id.desktop" >"$desktop.tmp"
mv "$desktop.tmp" "$desktop"
(cd "$tree/share/icons" && find hicolor -name "$app_id.*") | while read -r icon; do
  mkdir -p "$data/icons/$(dirname "$icon")"
  cp "$tree/share/icons/$icon" "$data/icons/$icon"
done
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" || true
echo "Tesmel $version installed in $root; it is in your application menu."
