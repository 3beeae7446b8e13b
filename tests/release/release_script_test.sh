#!/bin/sh
# release_script_test.sh SOURCE_DIR: what scripts/release.sh fetches before it builds (the page's
# npm packages, never the test-only tools), run in a copy of the scripts over stand-in lock
# files with npm and cmake stand-ins on PATH; and the README's example output folder is one git
# ignores.
set -u
src=$1
. "$src/tests/release/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

root=$work/root
mkdir -p "$root/scripts" "$root/web" "$root/tests/tools" "$root/tools/node" "$work/bin"
cp "$src/scripts/release.sh" "$src/scripts/install-deps.sh" "$src/scripts/use-node.sh" \
  "$root/scripts/"
cp "$src/tools/node/"*.json "$src/tools/node/"*.cjs "$root/tools/node/"
: >"$root/scripts/apt-packages.txt"
echo '{"lockfileVersion":3}' >"$root/web/package-lock.json"
echo '{"lockfileVersion":3}' >"$root/tests/tools/package-lock.json"
# npm notes where it installed; cmake ends the release at its first step (configuring).
cat >"$work/bin/npm" <<EOF
#!/bin/sh
echo "\$PWD" >>"$work/npm.log"
mkdir -p node_modules
EOF
cat >"$work/bin/cmake" <<EOF
#!/bin/sh
echo configure >>"$work/cmake.log"
exit 3
EOF
chmod +x "$work/bin/npm" "$work/bin/cmake"

PATH="$work/bin:$PATH" bash "$root/scripts/release.sh" 1.2.3 "$work/out" >"$work/out.log" 2>&1
[ -s "$work/cmake.log" ] || fail "the release did not reach its build: $(cat "$work/out.log")"
grep -qxF "$root/web" "$work/npm.log" || fail "the page's packages were not installed"
if grep -qF "$root/tests/tools" "$work/npm.log"; then
  fail "a release installs the test-only npm tools"
fi

# The README builds its example release into dist/, which is no file of the tree.
example=$(sed -n 's|^ *bash scripts/release.sh [^ ]* \([^ ]*\)$|\1|p' "$src/README.md" | head -1)
[ -n "$example" ] || fail "the README has no release example"
git -C "$src" check-ignore -q "$example/zorvane-0.2.25-setup.run" ||
  fail "git does not ignore the README's release folder $example/"
echo "release script: only the page's npm packages; $example/ ignored"
