#!/bin/sh
# make_releases.sh SOURCE_DIR OUT_DIR VERSION_A VERSION_B: the releases the release tests use,
# all from one build folder ($ZORVANE_RELEASE_BUILD_DIR), so each after the first compiles only
# the version's file again and relinks: A and B as test builds (OUT_DIR/a, OUT_DIR/b), then A as
# a release for users (OUT_DIR/user), whose program and driver must carry no test door.
set -eu
src=$1
out=$2
rm -rf "$out"
bash "$src/scripts/release.sh" --test-build "$3" "$out/a" >/dev/null
bash "$src/scripts/release.sh" --test-build "$4" "$out/b" >/dev/null
bash "$src/scripts/release.sh" "$3" "$out/user" >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_CONFIG_HOME=$home/config sh "$out/user/zorvane-$3-setup.run" /S --prefix "$home/p"
# The installed files are stripped: the build folder's own have the symbols to look at.
build=$ZORVANE_RELEASE_BUILD_DIR
sh "$src/tests/e2e/no_test_doors.sh" "$build/src/app/zorvane"
sh "$src/tests/e2e/no_test_doors.sh" "$build/src/driver/zorvane-driver"
sh "$src/tests/e2e/no_test_doors.sh" "$home/p/bin/zorvane"
sh "$src/tests/e2e/no_test_doors.sh" "$home/p/lib/zorvane/zorvane-driver"
