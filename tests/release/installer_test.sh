#!/bin/sh
# installer_test.sh SETUP_A SETUP_B: the self-extracting installer of two releases (B the newer):
# silent runs, the prefix given in any order of the arguments or recorded, a damaged installer
# or a machine that lacks a library the program needs refused before anything is written, the
# warning when zenity is missing, a machine without a font for Chinese, the command that installs
# what is missing for a user who is not root (with sudo and without), the README's list of the
# packages the program needs, installed files dated at the installation, the user's data left
# alone, uninstalling (with the caches) and uninstalling again, a prefix taken in one form however
# it is written and refused when it begins with ~, the start-at-logon entry an uninstall removes
# and the one it keeps, a stale record, the folders an uninstall removes and the user's own it
# keeps (also after installations cut short at chosen steps), and an installation cut short by
# SIGKILL at random moments (20 times) that leaves a program that starts. What runs as the user
# nobody is a copy of its own, readable wherever the build folder lies.
set -u
setup_a=$1
setup_b=$2
. "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
# What must not be written, and what runs as the user nobody, where nobody may go: a copy of the
# installer too, as the build folder may lie where only its owner may enter (a home made 0700).
shared=$(mktemp -d)
chmod 755 "$shared"
trap 'rm -rf "$work" "$shared"' EXIT
shared_setup_a=$shared/$(basename "$setup_a")
cp "$setup_a" "$shared_setup_a" && chmod 644 "$shared_setup_a" || fail "cannot copy $setup_a"
# nest HELPER ARGS...: one of lib.sh's helpers as a command of its own, to run under another.
printf '#!/bin/sh\n. "%s"\n"$@"\n' "$(cd "$(dirname "$0")" && pwd)/lib.sh" >"$work/nest"
chmod +x "$work/nest"
home=$work/home
mkdir -p "$home"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export XDG_CACHE_HOME="$home/.cache"
# The tray's icon goes to the cache folder then, where an uninstall must find it.
unset XDG_RUNTIME_DIR
# zenity draws the update helper's windows; the installer warns when there is none.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/zenity"
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"
record=$XDG_CONFIG_HOME/cn.pellora.zorvane/install-prefix
data=$XDG_DATA_HOME/cn.pellora.zorvane
autostart=$XDG_CONFIG_HOME/autostart/zorvane.desktop
# entry_for PROGRAM: the start-at-logon entry the program writes to start PROGRAM, its Exec
# quoted as src/platform/autostart/autostart.cpp quotes it.
entry_for() {
  exec=$(printf '%s' "$1" | sed -e 's/["`$\\]/\\&/g' -e 's/%/%%/g')
  exec=$(printf '"%s" --autostart' "$exec" | sed 's/\\/\\\\/g')
  printf '[Desktop Entry]\nType=Application\nName=Zorvane\nExec=%s\nTerminal=false\n' "$exec"
  printf 'X-GNOME-Autostart-enabled=true\n'
}

# Silent, no prefix and nothing recorded: ~/.local, recorded. The installed files bear the time
# of the installation, not the archive's fixed one.
touch -d '1 second ago' "$work/before"
out=$(sh "$setup_a" /S 2>"$work/err") || fail "silent install: $(cat "$work/err")"
[ -z "$out$(cat "$work/err")" ] || fail "a silent install printed: $out"
[ -x "$home/.local/bin/zorvane" ] || fail "no program in ~/.local"
for f in $(sed -n "1,/^exit 0\$/s/^files='\(.*\)'\$/\1/p" "$setup_a"); do
  [ -n "$(find "$home/.local/$f" -newer "$work/before")" ] ||
    fail "$f is dated $(date -r "$home/.local/$f" '+%F %T'), before the installation"
done
[ "$(cat "$record")" = "$home/.local" ] || fail "recorded prefix: $(cat "$record")"
starts_and_shows "$home/.local/bin/zorvane" "$home" || fail "the installed program"
# What the program keeps of its own lives under its identifier: the web view's data beside the
# ledger, its caches and the tray's icon in the cache folder (an uninstall removes them).
for left in "$XDG_DATA_HOME/zorvane" "$XDG_CACHE_HOME/zorvane"; do
  [ ! -e "$left" ] || fail "the program wrote $left: $(find "$left" | head -5)"
done
[ -d "$XDG_CACHE_HOME/cn.pellora.zorvane/tray" ] || fail "no tray icon folder in the cache"

# The user's data and start-at-logon choice, which no installation touches: the entry starts
# the program installed in p4 below, switched off in the desktop's settings.
mkdir -p "$data" "$(dirname "$autostart")"
printf 'ledger bytes' >"$data/ledger.sqlite3"
printf '{"prices":1}' >"$data/pricing-cache.json"
entry_for "$work/p4/bin/zorvane" |
  sed 's/^X-GNOME-Autostart-enabled=true$/X-GNOME-Autostart-enabled=false/' >"$autostart"
fingerprint() { cat "$data/ledger.sqlite3" "$data/pricing-cache.json" "$autostart" | sha256sum; }
before=$(fingerprint)

# No prefix: where the recorded installation lives.
sh "$setup_b" /S || fail "update in place"
[ "$(fingerprint)" = "$before" ] || fail "the user's data changed"

# The prefix in every order of the arguments; the last one is recorded.
n=0
for args in "/S --prefix @" "--prefix @ /S" "--prefix=@ /S" "--prefix @"; do
  n=$((n + 1))
  p="$work/p$n"
  # shellcheck disable=SC2086
  set -- $(printf '%s' "$args" | sed "s|@|$p|g")
  sh "$setup_a" "$@" >"$work/out" 2>&1 || fail "install with $args: $(cat "$work/out")"
  [ -x "$p/bin/zorvane" ] && [ -x "$p/lib/zorvane/zorvane-driver" ] || fail "nothing in $p ($args)"
  [ "$(cat "$record")" = "$p" ] || fail "not recorded: $args"
  grep -qxF "Exec=\"$p/bin/zorvane\"" "$p/share/applications/cn.pellora.zorvane.desktop" ||
    fail "the launcher of $args"
done
grep -q 'installed' "$work/out" || fail "a run without /S says nothing"
[ "$(fingerprint)" = "$before" ] || fail "the user's data changed"

# Refusals write nothing and say why on standard error.
cp "$setup_a" "$work/damaged.run"
size=$(stat -c %s "$work/damaged.run")
printf 'x' | dd of="$work/damaged.run" bs=1 seek=$((size - 100)) conv=notrunc 2>/dev/null
for bad in "$work/damaged.run /S --prefix $work/never" "$setup_a /S --prefix" \
  "$setup_a /S --bogus --prefix $work/never" "$setup_a /S --prefix $work/never\$x"; do
  # shellcheck disable=SC2086
  sh $bad >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" -eq 1 ] || fail "$bad: exit $code"
  [ -s "$work/err" ] && [ ! -s "$work/out" ] || fail "$bad: no message on standard error"
  [ ! -e "$work/never" ] && [ ! -e "$work/never\$x" ] || fail "$bad wrote something"
  case $bad in
    *damaged*) grep -q 'damaged' "$work/err" || fail "the damage is not named: $(cat "$work/err")" ;;
  esac
done
[ "$(cat "$record")" = "$work/p4" ] || fail "a refusal changed the record"

# A machine that lacks a library the program or the driver loads (directly, through another
# one, or by name as libcurl): refused before anything is written, naming the library, its
# Debian package and the command that installs it.
libs=/usr/lib/x86_64-linux-gnu
for case in "libasound.so.2 libasound2" "libwebkit2gtk-4.1.so.0 libwebkit2gtk-4.1-0" \
  "libbrotlicommon.so.1 libbrotli1" "libcurl.so.4 libcurl4"; do
  # shellcheck disable=SC2086
  set -- $case
  without "$libs" "$1*" "$work" sh "$setup_a" --prefix "$work/never" >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" -eq 1 ] || fail "without $1: exit $code: $(cat "$work/out" "$work/err")"
  [ ! -s "$work/out" ] || fail "without $1, it said: $(cat "$work/out")"
  [ ! -e "$work/never" ] || fail "without $1, it wrote $work/never"
  grep -qF "$1 (Debian package $2)" "$work/err" &&
    grep -qE "apt install( [^ ]+)* $2( |\$)" "$work/err" ||
    fail "without $1, the refusal: $(cat "$work/err")"
done
[ "$(cat "$record")" = "$work/p4" ] || fail "a refusal for a library changed the record"

# refused_with LINE RUNNER...: the installer, run by RUNNER (a command, or a helper of lib.sh,
# that runs the rest of its arguments), refuses, writes nothing and says to run LINE.
refused_with() {
  line=$1
  shift
  "$work/nest" "$@" sh "$shared_setup_a" --prefix "$shared/never" >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" -eq 1 ] || fail "$line: exit $code: $(cat "$work/out" "$work/err")"
  [ ! -s "$work/out" ] && [ ! -e "$shared/never" ] || fail "$line: it wrote or said something"
  grep -qxF "  $line" "$work/err" || fail "not $line: $(cat "$work/err")"
}

# A machine with no font for Chinese, which every text of the program is in, or without
# fontconfig's fc-list to ask: refused the same way, the font's package in the command; with a
# library missing too, one command installs both.
refused_with "apt install fonts-noto-cjk" without_fonts_for zh "$work"
refused_with "apt install fontconfig fonts-noto-cjk" without /usr/bin 'fc-l*' "$work"
refused_with "apt install libasound2 fonts-noto-cjk" without_fonts_for zh "$work" \
  "$work/nest" without "$libs" 'libasound.so.2*' "$work"

# Without zenity it installs, and warns that an update could not show how it went.
PATH=/usr/bin:/bin without /usr/bin 'zenity' "$work" sh "$setup_a" /S --prefix "$work/z" \
  >"$work/out" 2>"$work/err" || fail "without zenity: $(cat "$work/err")"
[ -x "$work/z/bin/zorvane" ] || fail "without zenity nothing was installed"
grep -qF 'zenity' "$work/err" && grep -qE 'apt install zenity$' "$work/err" ||
  fail "without zenity, the warning: $(cat "$work/err")"
sh "$setup_a" /S --uninstall --prefix "$work/z" || fail "uninstall z"
sh "$setup_a" /S --prefix "$work/p4" || fail "record p4 again"

# Where zenity is missing too, the one command that installs the libraries installs it as well.
# A user who is not root is told to go through sudo where there is one (a stand-in here), and
# through su, as root, where there is none.
refused_with "apt install libasound2 zenity" env PATH=/usr/bin:/bin "$work/nest" \
  without /usr/bin zenity "$work" "$work/nest" without "$libs" 'libasound.so.2*' "$work"
nobody_home=$shared/home
mkdir -p "$nobody_home" "$shared/sudo" "$shared/zenity"
chown nobody "$nobody_home"
printf '#!/bin/sh\nexit 1\n' >"$shared/sudo/sudo"
printf '#!/bin/sh\nexit 0\n' >"$shared/zenity/zenity"
cat >"$shared/as-nobody" <<EOF
#!/bin/sh
# as-nobody PATH COMMAND...: COMMAND as the user nobody, in a home of its own, with PATH.
path=\$1
shift
exec setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$nobody_home" \\
  XDG_CONFIG_HOME="$nobody_home/.config" XDG_CACHE_HOME="$nobody_home/.cache" \\
  XDG_DATA_HOME="$nobody_home/.local/share" PATH="\$path" "\$@"
EOF
chmod 755 "$shared/sudo/sudo" "$shared/zenity/zenity" "$shared/as-nobody"
"$shared/as-nobody" /usr/bin:/bin test -r "$shared_setup_a" ||
  fail "the user nobody cannot read $shared_setup_a (each folder above it must let every user in)"
refused_with "sudo apt install libasound2" without "$libs" 'libasound.so.2*' "$shared" \
  "$shared/as-nobody" "$shared/sudo:$shared/zenity:/usr/bin:/bin"
refused_with "su -c 'apt install libasound2'" without /usr/bin sudo "$shared" "$work/nest" \
  without "$libs" 'libasound.so.2*' "$shared" "$shared/as-nobody" "$shared/zenity:/usr/bin:/bin"
grep -q 'as root' "$work/err" || fail "the su command is not said to run as root: $(cat "$work/err")"
refused_with "su -c 'apt install libasound2 zenity'" without /usr/bin 'sudo zenity' "$shared" \
  "$work/nest" without "$libs" 'libasound.so.2*' "$shared" "$shared/as-nobody" /usr/bin:/bin
for sudo in "$shared/sudo:" ""; do
  line="su -c 'apt install zenity'"
  [ -z "$sudo" ] || line="sudo apt install zenity"
  without /usr/bin 'sudo zenity' "$shared" "$shared/as-nobody" "$sudo/usr/bin:/bin" \
    sh "$shared_setup_a" /S --prefix "$nobody_home/z" >"$work/out" 2>"$work/err" ||
    fail "as nobody without zenity: $(cat "$work/err")"
  [ -x "$nobody_home/z/bin/zorvane" ] || fail "as nobody without zenity nothing was installed"
  grep -qxF "  $line" "$work/err" || fail "as nobody without zenity, not $line: $(cat "$work/err")"
done

# The README names every package whose libraries the program and the driver load, and every
# other package the installer may ask for.
header=$(sed -n '1,/^exit 0$/p' "$setup_a")
needed=$(printf '%s\n' "$header" | sed -n "s/^needed='\(.*\)'$/\1/p")
[ -n "$needed" ] || fail "the installer lists no libraries"
install_text=$(sed -n '/^## Install/,/^## [^I]/p' "$(dirname "$0")/../../README.md")
for lib in $needed; do
  package=$(printf '%s\n' "$header" | sed -n "s/^$lib \([^ ]*\)$/\1/p")
  [ -n "$package" ] || fail "no package for $lib"
  printf '%s\n' "$install_text" | grep -qw -- "$package" ||
    fail "the README's Install section does not name $package ($lib)"
done
asked=$(printf '%s\n' "$header" | sed -n 's/^ *want \([a-z0-9][a-z0-9.+-]*\)$/\1/p')
[ -n "$asked" ] || fail "the installer asks for no package of its own"
for package in $asked; do
  printf '%s\n' "$install_text" | grep -qw -- "$package" ||
    fail "the README's Install section does not name $package"
done

# Uninstall: with --prefix in any place, else the recorded prefix; the ledger stays, the caches
# go (the program's own, with the tray's icon wherever it was, and the web view's folders
# named after the program's file, which earlier releases left).
mkdir -p "$XDG_DATA_HOME/zorvane/localstorage" "$XDG_CACHE_HOME/zorvane/WebKitCache" \
  "$work/run/cn.pellora.zorvane/tray"
touch "$XDG_DATA_HOME/zorvane/localstorage/x" "$XDG_CACHE_HOME/zorvane/WebKitCache/x" \
  "$work/run/cn.pellora.zorvane/tray/zorvane-tray.png"
sh "$setup_a" --uninstall /S --prefix "$work/p1" || fail "uninstall p1"
[ -z "$(find "$work/p1" -type f)" ] || fail "left in p1: $(find "$work/p1" -type f)"
[ "$(cat "$record")" = "$work/p4" ] || fail "uninstalling another prefix dropped the record"
# Uninstalling where nothing is installed (again, or where there is no such folder) is refused
# with that said, and changes nothing else: the caches, the record and the start-at-logon entry
# belong to an installation elsewhere. What an installation cut short left there goes all the same,
# and a folder that nothing says an installation made stays.
mkdir -p "$work/p1/.zorvane-setup.cut" "$work/p1/bin" "$XDG_CACHE_HOME/cn.pellora.zorvane/tray"
touch "$work/p1/bin/.zorvane.new" "$autostart"
for gone in "$work/p1" "$work/nowhere"; do
  sh "$setup_a" --uninstall /S --prefix "$gone" >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" -eq 1 ] && [ ! -s "$work/out" ] &&
    grep -qxF "zorvane-setup: nothing is installed in $gone" "$work/err" ||
    fail "uninstalling $gone, where nothing is installed: exit $code: $(cat "$work/out" "$work/err")"
done
[ "$(find "$work/p1" -mindepth 1)" = "$work/p1/bin" ] ||
  fail "left in p1: $(find "$work/p1" -mindepth 1)"
[ -d "$XDG_CACHE_HOME/cn.pellora.zorvane/tray" ] && [ -f "$autostart" ] &&
  [ "$(cat "$record")" = "$work/p4" ] || fail "uninstalling where nothing is installed changed more"
XDG_RUNTIME_DIR=$work/run sh "$setup_b" /S --uninstall || fail "uninstall the recorded prefix"
for gone in "$XDG_CACHE_HOME/cn.pellora.zorvane" "$XDG_CACHE_HOME/zorvane" \
  "$XDG_DATA_HOME/zorvane" "$work/run/cn.pellora.zorvane"; do
  [ ! -e "$gone" ] || fail "the uninstall left $gone"
done
[ "$(cat "$data/pricing-cache.json")" = '{"prices":1}' ] || fail "the price cache is gone"
[ -z "$(find "$work/p4" -type f)" ] || fail "left in p4: $(find "$work/p4" -type f)"
[ ! -e "$record" ] || fail "the record stays"
[ ! -e "$autostart" ] || fail "the start-at-logon entry stays"
[ "$(cat "$data/ledger.sqlite3")" = "ledger bytes" ] || fail "the ledger is gone"
[ -x "$home/.local/bin/zorvane" ] || fail "an uninstall elsewhere removed ~/.local's program"

# One installation, whichever way its prefix is written: a prefix is taken absolute (a relative
# one in the current folder), without doubled or trailing slashes, without "." and with each
# ".." taking away the folder before it (as cd takes it, so also past a link), and it is shown,
# used and recorded so. Installed with a trailing slash, as tab completion gives it, and removed
# without one, the record goes; a plain --uninstall then finds nothing installed.
version_a=$(printf '%s\n' "$header" | sed -n "s/^version='\(.*\)'$/\1/p")
sh "$setup_a" /S --prefix "$home/.local/" || fail "install into ~/.local/"
[ "$(cat "$record")" = "$home/.local" ] || fail "--prefix ~/.local/ recorded $(cat "$record")"
sh "$setup_a" --uninstall --prefix "$home/.local" >"$work/out" 2>&1 || fail "uninstall ~/.local"
[ ! -e "$record" ] || fail "uninstalled as ~/.local, the record stays: $(cat "$record")"
mkdir -p "$XDG_CACHE_HOME/cn.pellora.zorvane/tray"
sh "$setup_a" --uninstall >"$work/out" 2>"$work/err"
code=$?
[ "$code" -eq 1 ] && [ ! -s "$work/out" ] &&
  grep -qxF "zorvane-setup: nothing is installed in $home/.local" "$work/err" ||
  fail "a plain --uninstall after it: exit $code: $(cat "$work/out" "$work/err")"
[ -d "$XDG_CACHE_HOME/cn.pellora.zorvane/tray" ] || fail "the caches went with nothing installed"
mkdir -p "$work/cwd/sub" "$work/elsewhere/deep"
ln -s "$work/elsewhere/deep" "$work/cwd/link"
for case in "$work/s1/ $work/s1" "$work//s2// $work/s2" "/$work/./s3/. $work/s3" \
  "s4 $work/cwd/s4" "./s5/./ $work/cwd/s5" "../s6 $work/s6" "sub/../../s7 $work/s7" \
  "link/../s8 $work/cwd/s8" "$work/cwd/../../$(basename "$work")/s9 $work/s9"; do
  given=${case% *}
  normal=${case##* }
  (cd "$work/cwd" && sh "$setup_a" --prefix "$given") >"$work/out" 2>"$work/err" ||
    fail "--prefix $given: $(cat "$work/out" "$work/err")"
  grep -qxF "Installing Zorvane $version_a into $normal" "$work/out" &&
    grep -qxF "Zorvane $version_a installed: $normal/bin/zorvane" "$work/out" ||
    fail "--prefix $given: $(cat "$work/out")"
  [ -x "$normal/bin/zorvane" ] || fail "--prefix $given: nothing in $normal"
  [ "$(cat "$record")" = "$normal" ] || fail "--prefix $given recorded $(cat "$record")"
  launcher=$normal/share/applications/cn.pellora.zorvane.desktop
  grep -qxF "Exec=\"$normal/bin/zorvane\"" "$launcher" ||
    fail "--prefix $given: the launcher"
  sh "$setup_a" --uninstall --prefix "$(dirname "$normal")//$(basename "$normal")/" >"$work/out" ||
    fail "uninstall $normal"
  grep -qxF "Zorvane removed from $normal (the ledger is kept)" "$work/out" ||
    fail "uninstalling $normal: $(cat "$work/out")"
  [ ! -e "$record" ] || fail "--prefix $given, uninstalled another way: the record stays"
  [ -z "$(find "$normal" -type f)" ] || fail "left in $normal: $(find "$normal" -type f)"
done
[ ! -e "$work/elsewhere/s8" ] || fail "link/.. went past the link"
# A record that an earlier release wrote with a trailing slash names the same installation.
sh "$setup_a" /S --prefix "$work/s1" || fail "install s1"
printf '%s/\n' "$work/s1" >"$record"
sh "$setup_a" --uninstall >"$work/out" 2>&1 && [ ! -e "$record" ] &&
  grep -qxF "Zorvane removed from $work/s1 (the ledger is kept)" "$work/out" ||
  fail "uninstalling the recorded $work/s1/: $(cat "$work/out")"

# A prefix that begins with ~, which the shell leaves as it is after --prefix= (and in quotes):
# refused, nothing written (no folder named ~ in the current one), with the ways to write it.
mkdir -p "$work/tilde"
for case in "--prefix=~/.local|/.local" "--prefix=~|" "--prefix ~/.local|/.local" \
  "--prefix=~/.local --uninstall|/.local" "--prefix=~other/x|/.local"; do
  args=${case%|*}
  rest=${case#*|}
  # shellcheck disable=SC2086
  (cd "$work/tilde" && sh "$setup_a" $args) >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" -eq 1 ] || fail "$args: exit $code: $(cat "$work/out" "$work/err")"
  [ -z "$(ls -A "$work/tilde")" ] || fail "$args wrote $(ls -A "$work/tilde")"
  [ ! -s "$work/out" ] && grep -qF -- "--prefix ~$rest " "$work/err" &&
    grep -qF -- "\$HOME$rest" "$work/err" || fail "$args, the refusal: $(cat "$work/err")"
done


# An uninstall removes the start-at-logon entry only when it starts the program removed (named
# as the program names itself: by the path to its file, links resolved) or one that is no longer
# there; one that starts another installation, or a program by a name alone, stays.
odd="$work/odd \$x %1 \"q\" \`id\` back\\slash"
mkdir -p "$odd/bin"
cp "$work/bin/zenity" "$odd/bin/zorvane"
mkdir -p "$work/ca"
ln -s "$work/ca" "$work/ca-link"
sh "$setup_a" /S --prefix "$work/cb" || fail "install cb"
for case in "$work/cb/bin/zorvane kept" "$odd/bin/zorvane kept" "zorvane kept" \
  "$work/ca/bin/zorvane removed" "$work/gone/bin/zorvane removed"; do
  program=${case% *}
  for spelling in "$work/ca" "$work/ca-link"; do
    sh "$setup_a" /S --prefix "$spelling" || fail "install $spelling"
    entry_for "$program" >"$autostart"
    sh "$setup_a" /S --uninstall --prefix "$spelling" || fail "uninstall $spelling"
    if [ "${case##* }" = kept ]; then
      [ "$(cat "$autostart" 2>/dev/null)" = "$(entry_for "$program")" ] ||
        fail "uninstalling $spelling removed or changed the entry that starts $program"
    else
      [ ! -e "$autostart" ] || fail "uninstalling $spelling left the entry that starts $program"
    fi
  done
done
[ -x "$work/cb/bin/zorvane" ] || fail "cb went"

# The record of an installation whose folder was deleted by hand is stale: --uninstall says
# nothing is installed there and removes the record, and an entry that starts a program no
# longer there (an entry for another installation stays).
for case in "$work/e/bin/zorvane removed" "$work/cb/bin/zorvane kept"; do
  program=${case% *}
  sh "$setup_a" /S --prefix "$work/e" || fail "install e"
  entry_for "$program" >"$autostart"
  rm -rf "$work/e"
  sh "$setup_a" /S --uninstall >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" -eq 1 ] && grep -qxF "zorvane-setup: nothing is installed in $work/e" "$work/err" ||
    fail "uninstalling the deleted $work/e: exit $code: $(cat "$work/out" "$work/err")"
  [ ! -e "$record" ] || fail "the record of the deleted $work/e stays"
  if [ "${case##* }" = kept ]; then
    [ -f "$autostart" ] || fail "the entry that starts $program went with the record of $work/e"
  else
    [ ! -e "$autostart" ] || fail "the entry that starts the deleted $program stays"
  fi
done
rm -f "$autostart"

# An uninstall removes a folder only when an installation made it: in a home with an empty
# ~/.local/bin and icon folders of the user's own (~/.profile puts ~/.local/bin on PATH only
# when it is there), what the uninstall leaves is what was there before, whether nothing was
# installed, an installation was cut short (by SIGKILL, or by SIGTERM, which the installer
# traps) before its first file or before the program, or it was whole. A stand-in for mv cuts
# the installer short on the rename onto the file named.
mkdir -p "$work/cut"
cat >"$work/cut/mv" <<'CUT'
#!/bin/sh
eval "last=\${$#}"
if [ "$last" = "$CUT_AT" ]; then
  kill -s "$CUT_WITH" "$PPID"
  exit 1
fi
exec /bin/mv "$@"
CUT
chmod +x "$work/cut/mv"
first=$(printf '%s\n' "$header" | sed -n "s/^files='\([^ ]*\) .*'$/\1/p")
[ -n "$first" ] || fail "the installer names no files"
# in_h COMMAND...: COMMAND with the home $h.
in_h() {
  HOME=$h XDG_CONFIG_HOME=$h/.config XDG_DATA_HOME=$h/.local/share XDG_CACHE_HOME=$h/.cache "$@"
}
n=0
for case in "- - 1" "KILL $first 1" "TERM $first 1" "KILL bin/zorvane 0" "TERM bin/zorvane 0" \
  "none - 0"; do
  # shellcheck disable=SC2086
  set -- $case
  n=$((n + 1))
  h=$work/hd$n
  mkdir -p "$h/.local/bin" "$h/.local/share/icons" "$h/.local/share/applications"
  find "$h/.local" | sort >"$work/tree-before"
  if [ "$1" != - ]; then
    # In a subshell of its own, which says on standard error how the installer ended.
    (in_h env PATH="$work/cut:$PATH" CUT_WITH="$1" CUT_AT="$h/.local/$2" sh "$setup_a" /S
      exit $?) 2>"$work/err"
    code=$?
    if [ "$1" = none ]; then
      [ "$code" -eq 0 ] || fail "the whole installation into $h: exit $code: $(cat "$work/err")"
    else
      [ "$code" -ne 0 ] || fail "the installation cut short at $2 by SIG$1 ended well"
    fi
  fi
  in_h sh "$setup_a" --uninstall >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" -eq "$3" ] || fail "$case: the uninstall: exit $code: $(cat "$work/out" "$work/err")"
  [ "$3" -eq 0 ] || grep -qxF "zorvane-setup: nothing is installed in $h/.local" "$work/err" ||
    fail "$case: the uninstall said: $(cat "$work/err")"
  find "$h/.local" | sort | diff "$work/tree-before" - >"$work/tree-diff" ||
    fail "$case: the uninstall did not leave what was there before: $(cat "$work/tree-diff")"
done

# Cut short: B's installation over A, killed (with every process it started) at a random
# moment within the time a whole installation takes. What is left starts: A whole, or B whole.
ref_a=$work/ref-a
ref_b=$work/ref-b
sh "$setup_a" /S --prefix "$ref_a" && sh "$setup_b" /S --prefix "$ref_b" || fail "reference installs"
k=$work/k
sh "$setup_a" /S --prefix "$k" || fail "install A"
t0=$(date +%s%N)
sh "$setup_b" /S --prefix "$k" || fail "install B"
t1=$(date +%s%N)
whole_ns=$((t1 - t0))
olds=0
news=0
for i in $(seq 1 20); do
  sh "$setup_a" /S --prefix "$k" || fail "reinstall A ($i)"
  delay=$(awk -v s="$i" -v ns="$whole_ns" 'BEGIN { srand(s * 7919); printf "%.3f", rand() * ns / 1e9 }')
  setsid sh "$setup_b" /S --prefix "$k" &
  group=$!
  sleep "$delay"
  kill -9 "-$group" 2>/dev/null
  wait "$group" 2>/dev/null
  for f in bin/zorvane lib/zorvane/zorvane-driver; do
    if cmp -s "$k/$f" "$ref_a/$f"; then
      [ "$f" = bin/zorvane ] && olds=$((olds + 1))
    elif cmp -s "$k/$f" "$ref_b/$f"; then
      [ "$f" = bin/zorvane ] && news=$((news + 1))
    else
      fail "kill $i after ${delay}s: $f is neither A's nor B's"
    fi
  done
  desktop-file-validate "$k/share/applications/cn.pellora.zorvane.desktop" ||
    fail "kill $i: the launcher"
  starts_and_shows "$k/bin/zorvane" "$work/home-k" || fail "kill $i after ${delay}s: no start"
done
# A later installation clears what a cut-short one left.
sh "$setup_b" /S --prefix "$k" || fail "install after the kills"
# (.zorvane-folders, the list of the folders the installations made there, is no leftover.)
leftovers=$(find "$k" -name '.*' ! -name . ! -path "$k/.zorvane-folders")
[ -z "$leftovers" ] || fail "leftovers: $leftovers"
echo "installer: 20 kills within ${whole_ns} ns, A left $olds times, B whole $news times"
