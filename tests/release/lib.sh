# Shared by the release tests (sourced). Needs DISPLAY (tests/e2e/with-display.sh).

# starts_and_shows PROGRAM HOME: starts PROGRAM with HOME as its home, waits for its main window
# (title "Zorvane", class "zorvane" "Zorvane", the launcher's StartupWMClass), ends it politely
# and answers whether the window came and the program ended with status 0.
starts_and_shows() {
  mkdir -p "$2"
  HOME=$2 XDG_DATA_HOME=$2/.local/share XDG_CONFIG_HOME=$2/.config XDG_CACHE_HOME=$2/.cache \
    "$1" </dev/null >/dev/null 2>"$2/program.err" &
  started=$!
  shown=false
  for _ in $(seq 1 300); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Zorvane": ("zorvane" "Zorvane")'; then
      shown=true
      break
    fi
    kill -0 "$started" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$started" 2>/dev/null
  wait "$started"
  status=$?
  # The window is gone before the next start looks for one.
  while xwininfo -root -tree 2>/dev/null | grep -q '"Zorvane": ("zorvane" "Zorvane")'; do
    sleep 0.05
  done
  if $shown && [ "$status" -eq 0 ]; then return 0; fi
  echo "$1: shown=$shown status=$status" >&2
  cat "$2/program.err" >&2
  return 1
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# without DIR PATTERNS SCRATCH COMMAND...: runs COMMAND in a mount namespace of its own in which
# DIR lacks its entries whose names match one of PATTERNS (find -name patterns, separated by
# blanks): DIR shows a folder of links to the other entries, made in a new folder under SCRATCH,
# which any user may pass through (so COMMAND may run as another user). Needs root (or a user
# namespace that may mount).
without() {
  unshare -m sh -c '
    dir=$1 patterns=$2 scratch=$(mktemp -d "$3/without.XXXXXX") && chmod 755 "$scratch" || exit 125
    shift 3
    set -f
    unmatched=
    for pattern in $patterns; do unmatched="$unmatched ! -name $pattern"; done
    # shellcheck disable=SC2086
    mkdir "$scratch/keep" "$scratch/farm" && mount --bind "$dir" "$scratch/keep" &&
      find "$scratch/keep" -mindepth 1 -maxdepth 1 $unmatched \
        -exec ln -s -t "$scratch/farm" {} + &&
      mount --bind "$scratch/farm" "$dir" || exit 125
    set +f
    exec "$@"
  ' sh "$@"
}

# without_fonts_for LANG SCRATCH COMMAND...: runs COMMAND in a mount namespace of its own in which
# no installed font covers LANG (a fontconfig language, such as zh): an empty folder (new under
# SCRATCH) lies over each folder that holds such a font, and an empty file system over
# fontconfig's cache of the system's fonts, which would still name them. Needs root.
without_fonts_for() {
  unshare -m sh -c '
    lang=$1 empty=$(mktemp -d "$2/fonts.XXXXXX") && chmod 755 "$empty" || exit 125
    shift 2
    folders=$(fc-list --format "%{file}\n" ":lang=$lang" | xargs -r -d "\n" dirname | sort -u)
    [ -n "$folders" ] || exit 125
    printf "%s\n" "$folders" | while IFS= read -r folder; do
      mount --bind "$empty" "$folder" || exit 125
    done || exit 125
    if [ -d /var/cache/fontconfig ]; then mount -t tmpfs none /var/cache/fontconfig || exit 125; fi
    [ -z "$(fc-list ":lang=$lang")" ] || exit 125
    exec "$@"
  ' sh "$@"
}

# with_private_apt SCRATCH COMMAND...: runs COMMAND in a mount namespace of its own in which apt
# has a state of its own, empty and gone afterwards: no sources, no package lists, an empty cache
# and log folder, and its own lock files (new files under SCRATCH). dpkg's database is the
# machine's, read only: apt knows the installed packages and can change none. Needs root.
with_private_apt() {
  unshare -m sh -c '
    locks=$(mktemp -d "$1/apt.XXXXXX") || exit 125
    shift
    for dir in /var/lib/apt /var/cache/apt /var/log/apt /etc/apt/sources.list.d; do
      mount -t tmpfs none "$dir" || exit 125
    done
    mkdir -p /var/lib/apt/lists/partial /var/cache/apt/archives/partial || exit 125
    if [ -e /etc/apt/sources.list ]; then
      : >"$locks/sources.list" && mount --bind "$locks/sources.list" /etc/apt/sources.list ||
        exit 125
    fi
    mount --bind /var/lib/dpkg /var/lib/dpkg && mount -o remount,bind,ro /var/lib/dpkg || exit 125
    for lock in lock lock-frontend; do
      : >"$locks/$lock" && mount --bind "$locks/$lock" "/var/lib/dpkg/$lock" || exit 125
    done
    exec "$@"
  ' sh "$@"
}
