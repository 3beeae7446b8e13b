#!/usr/bin/env bash
# release.sh [--test-build] VERSION OUT_DIR: builds the program at VERSION from this tree and
# writes OUT_DIR/zorvane-VERSION-setup.run (the self-extracting installer) and
# OUT_DIR/manifest.json (the release manifest the updater reads, for the vendor's
# /release.json). The build folder is build-release beside build/ (build-release-test with
# --test-build), or $ZORVANE_RELEASE_BUILD_DIR: a sibling of build/ shares its ccache entries,
# and a second version in the same folder compiles only the version's file again.
#
# --test-build: for the update's end-to-end test only. The program then takes the loopback
# vendor and test authority that the environment names; a release for users never does.
# $ZORVANE_RELEASE_PUBLISHED_AT sets the manifest's publishedAt (default: now).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

test_build=OFF
if [[ "${1:-}" == "--test-build" ]]; then
  test_build=ON
  shift
fi
if [[ $# -ne 2 ]]; then
  echo "usage: scripts/release.sh [--test-build] VERSION OUT_DIR" >&2
  exit 2
fi
version=$1
out=$2
if [[ ! "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]*)?$ ]]; then
  echo "release.sh: $version is no semantic version" >&2
  exit 2
fi
if [[ "$test_build" == ON ]]; then
  build="${ZORVANE_RELEASE_BUILD_DIR:-$root/build-release-test}"
else
  build="${ZORVANE_RELEASE_BUILD_DIR:-$root/build-release}"
fi

"$root/scripts/install-deps.sh" --no-test-tools
# The same compiler settings and ccache settings as scripts/build.sh, so that ccache answers for
# every file the test build already compiled.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DZORVANE_BUILD_TESTS=OFF -DZORVANE_BUILD_BENCH=OFF \
  -DZORVANE_LOOPBACK_VENDOR="$test_build" -DZORVANE_VERSION="$version" >/dev/null
cmake --build "$build" --target zorvane zorvane-driver -- -j"${ZORVANE_RELEASE_JOBS:-6}" >/dev/null

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
# Staged under a stand-in prefix, which the installer replaces in the launcher.
mark=/ZORVANE_INSTALL_PREFIX
DESTDIR="$work/stage" cmake --install "$build" --prefix "$mark" --strip >/dev/null
tree="$work/stage$mark"
# The order the installer moves them into place: launcher and icons, the driver, the program.
files="$(cd "$tree" && find share lib -type f | LC_ALL=C sort -r -t/ -k1,1 | tr '\n' ' ')bin/zorvane"
tar -C "$tree" --owner=0 --group=0 --numeric-owner --sort=name --mtime=@0 -cf - . |
  gzip -n -9 >"$work/payload.tar.gz"
payload_size=$(stat -c %s "$work/payload.tar.gz")
payload_sha256=$(sha256sum "$work/payload.tar.gz" | cut -d' ' -f1)

mkdir -p "$out"
setup="$out/zorvane-$version-setup.run"
sed -e "s|@VERSION@|$version|g" -e "s|@PAYLOAD_SIZE@|$payload_size|g" \
  -e "s|@PAYLOAD_SHA256@|$payload_sha256|g" -e "s|@FILES@|$files|g" \
  -e "s|@PREFIX_MARK@|$mark|g" "$root/resources/release/setup-header.sh" >"$work/setup.run"
cat "$work/payload.tar.gz" >>"$work/setup.run"
chmod 0755 "$work/setup.run"
mv -f "$work/setup.run" "$setup"

size=$(stat -c %s "$setup")
sha256=$(sha256sum "$setup" | cut -d' ' -f1)
display_size="$(awk -v b="$size" 'BEGIN { printf "%.1f MB", b / 1048576 }')"
published_at="${ZORVANE_RELEASE_PUBLISHED_AT:-$(date -u +%Y-%m-%dT%H:%M:%SZ)}"
printf '{"product":"Zorvane","version":"%s","system":"Linux x64","size":%s,"displaySize":"%s","sha256":"%s","publishedAt":"%s","assetPath":"/downloads/zorvane-%s-setup.run"}\n' \
  "$version" "$size" "$display_size" "$sha256" "$published_at" "$version" >"$out/manifest.json"
echo "$setup"
echo "$out/manifest.json"
