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

# What the program and the driver load, for the installer to check on the machine it runs on:
# the loader they name, the libraries they name or load by name (libcurl, listed by the build),
# and the Debian package of every library they load (directly or through another), from this
# machine's package database.
programs=("$build/src/app/zorvane" "$build/src/driver/zorvane-driver")
by_name="$build/libraries-loaded-by-name"
interp="$(readelf -l "${programs[@]}" |
  sed -n 's/.*\[Requesting program interpreter: \(.*\)\]$/\1/p' | sort -u)"
if [[ -z "$interp" || "$interp" == *$'\n'* ]]; then
  echo "release.sh: the program and the driver name no one loader: $interp" >&2
  exit 1
fi
needed="$({
  readelf -d "${programs[@]}" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'
  cut -d' ' -f1 "$by_name"
} | LC_ALL=C sort -u | paste -sd' ')"
loaded="$(
  ldd "${programs[@]}"
  while read -r soname file; do
    printf '\t%s => %s (0)\n' "$soname" "$file"
    ldd "$file"
  done <"$by_name"
)"
if grep -q 'not found' <<<"$loaded"; then
  echo "release.sh: this machine lacks libraries the build loads:" >&2
  grep 'not found' <<<"$loaded" >&2
  exit 1
fi
declare -A path_of
while read -r name path; do path_of[$name]="$(readlink -f "$path")"; done < <(
  sed -n 's/^\t\([^ ]*\) => \(\/[^ ]*\) (.*/\1 \2/p' <<<"$loaded" | LC_ALL=C sort -u)
# The package database names a file where its package put it: under /usr or under /lib (the
# same folder since the merge of /usr), so both are asked and compared without the /usr.
declare -A package_at
while IFS= read -r line; do
  [[ "$line" == "diversion "* ]] && continue
  owners="${line%%: /*}"
  file="/${line#*: /}"
  package_at[${file#/usr}]="${owners%%[:,]*}"
done < <(for p in "${path_of[@]}"; do echo "$p" "${p#/usr}"; done |
  xargs dpkg -S 2>/dev/null || true)
: >"$work/packages"
for name in $(printf '%s\n' "${!path_of[@]}" | LC_ALL=C sort); do
  package="${package_at[${path_of[$name]#/usr}]:-}"
  if [[ -z "$package" ]]; then
    echo "release.sh: no Debian package provides ${path_of[$name]} ($name)" >&2
    exit 1
  fi
  echo "$name $package" >>"$work/packages"
done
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
  -e "s|@PREFIX_MARK@|$mark|g" -e "s|@INTERP@|$interp|g" -e "s|@NEEDED@|$needed|g" \
  -e "/^@PACKAGES@\$/{r $work/packages" -e 'd}' "$root/resources/release/setup-header.sh" \
  >"$work/setup.run"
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
