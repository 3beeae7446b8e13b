#!/usr/bin/env bash
# Configures and builds the project into build/ (or $ZORVANE_BUILD_DIR). Extra configure options
# for a new build folder come from $ZORVANE_CMAKE_ARGS.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
# Paths inside the tree are hashed relative to the build folder and the folder itself not at
# all, so scripts/release.sh's build folders beside this one get ccache's answers for its files.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache ${ZORVANE_CMAKE_ARGS:-} >/dev/null
fi
cmake --build "$build" "$@"
