#!/bin/sh
# user_release_test.sh SOURCE_DIR VERSION OUT_DIR: makes a release for users with
# scripts/release.sh and checks the program its installer carries: no test door, and it does
# not take the loopback vendor's variables.
set -eu
src=$1
version=$2
out=$3
rm -rf "$out"
bash "$src/scripts/release.sh" "$version" "$out" >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_CONFIG_HOME=$home/config sh "$out/zorvane-$version-setup.run" /S --prefix "$home/p"
sh "$src/tests/e2e/no_test_doors.sh" "$home/p/bin/zorvane"
sh "$src/tests/e2e/no_test_doors.sh" "$home/p/lib/zorvane/zorvane-driver"
echo "the release's program and driver carry no test door"
