#!/bin/sh
# install_rules_test.sh SOURCE_DIR BUILD_DIR: `cmake --install` into a temporary prefix puts the
# program, the driver, a valid launcher and the icons there and nothing elsewhere; the
# installed program starts and shows its widget while the source and build trees are hidden
# (an empty file system mounted over them, in a mount namespace of its own).
set -u
src=$1
build=$2
. "$src/tests/release/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with blank"

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "cmake --install"
}
expected="bin/zorvane
lib/zorvane/zorvane-driver
share/applications/cn.pellora.zorvane.desktop
share/icons/hicolor/128x128/apps/cn.pellora.zorvane.png
share/icons/hicolor/256x256/apps/cn.pellora.zorvane.png
share/icons/hicolor/32x32/apps/cn.pellora.zorvane.png"
found=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$found" = "$expected" ] || fail "installed files:
$found"
# Nothing was installed outside the prefix.
if grep -v "^-- Installing: $prefix/\|^-- Install configuration\|^-- Up-to-date: $prefix/" \
  "$work/install.log" | grep -q .; then
  fail "outside the prefix: $(cat "$work/install.log")"
fi

entry="$prefix/share/applications/cn.pellora.zorvane.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate"
for line in "Name=Zorvane" "Exec=\"$prefix/bin/zorvane\"" "Icon=cn.pellora.zorvane" \
  "StartupWMClass=Zorvane" "StartupNotify=false"; do
  grep -qxF "$line" "$entry" || fail "the launcher lacks $line"
done
grep -q '^Comment=.*账本' "$entry" || fail "the launcher's comment"
grep -q '^Categories=' "$entry" || fail "the launcher's categories"

# The icons are the program's own drawings.
cmp -s "$src/resources/icons/32x32.png" "$prefix/share/icons/hicolor/32x32/apps/cn.pellora.zorvane.png" ||
  fail "the 32x32 icon"

# The installed program with the trees it was built from out of sight.
cp "$src/tests/release/lib.sh" "$work/lib.sh"
hidden=$(unshare -m sh -c '
  mount -t tmpfs none "$1" && { [ "${2#"$1"/}" != "$2" ] || mount -t tmpfs none "$2"; } &&
    [ -z "$(ls -A "$1")" ] && . "$3" && starts_and_shows "$4" "$5" && echo started
' sh "$src" "$build" "$work/lib.sh" "$prefix/bin/zorvane" "$work/home")
[ "$hidden" = started ] || fail "the installed program did not start with the source and build trees hidden"
echo "installed, valid launcher, starts on its own"
