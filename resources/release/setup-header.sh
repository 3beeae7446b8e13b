#!/bin/sh
# Zorvane @VERSION@ for Linux x64: a self-extracting installer (this POSIX sh text, then a
# gzip-compressed tar archive of the installed tree, the last @PAYLOAD_SIZE@ bytes of the file).
#
#   zorvane-@VERSION@-setup.run [/S] [--prefix P] [--uninstall]   (in any order)
#
# Installs into P; without --prefix, where the recorded earlier installation lives, else
# ~/.local. P is taken in one form (absolute, a relative one in the current folder, without "."
# or "..", doubled or trailing slashes), and recorded so in
# $XDG_CONFIG_HOME/cn.pellora.zorvane/install-prefix; a P that begins with ~, which the shell has
# left as it is, is refused. Before anything is written, the archive's checksum is proven, and
# every library the program and the driver load and a font that covers Chinese, the language of
# all the program's texts, must be found on this machine (else the refusal names the Debian
# packages to install, in one command, run through sudo or else su by a user who is not root,
# that installs a missing zenity too); a missing zenity, which draws the update helper's windows,
# is warned of. The folders it makes in P are listed in P/.zorvane-folders before it makes them.
# Each file is unpacked, dated at the installation, beside its place and renamed over it, the
# program last, so an installation cut short at any moment leaves a program that starts (the old
# one, or the new one whole). The ledger, the price cache, the settings and the start-at-logon
# choice are never touched; --uninstall removes what was installed, the listed folders and its
# own lib/zorvane once empty (no other folder), the record of P, the start-at-logon entry when
# the program it starts is no longer there (so not one for another installation) and the
# program's caches, and keeps the ledger's folder whole; where nothing is installed, it removes
# only what an installation cut short left there, a record of P (stale then) and such an entry,
# and refuses.
# /S: silent (nothing on standard output). Exit status: 0 done; 1 refused (bad arguments,
# damaged installer, unusable prefix, libraries or the font missing, nothing to uninstall); 2 the
# installation could not be written.
set -u
umask 022

version='@VERSION@'
payload_size=@PAYLOAD_SIZE@
payload_sha256='@PAYLOAD_SHA256@'
# What is installed, relative to the prefix; the program comes last.
files='@FILES@'
# Stands for the prefix in the launcher inside the archive.
prefix_mark='@PREFIX_MARK@'
# What the program and the driver load, as the release's build found it: the loader they name,
# the libraries they name, and for every library they load (directly or through another) the
# Debian package that provides it.
interp='@INTERP@'
needed='@NEEDED@'
packages='
@PACKAGES@
'

silent=false
uninstall=false
prefix=

refuse() {
  printf 'zorvane-setup: %s\n' "$1" >&2
  exit 1
}
fail() {
  printf 'zorvane-setup: %s\n' "$1" >&2
  exit 2
}
say() {
  $silent || printf '%s\n' "$1"
}
warn() {
  printf 'zorvane-setup: warning: %s\n' "$1" >&2
}

while [ $# -gt 0 ]; do
  case $1 in
    /S) silent=true ;;
    --uninstall) uninstall=true ;;
    --prefix)
      [ $# -ge 2 ] || refuse "--prefix needs a folder"
      prefix=$2
      shift
      ;;
    --prefix=*) prefix=${1#--prefix=} ;;
    *) refuse "unknown argument: $1 (use /S, --prefix P, --uninstall)" ;;
  esac
  shift
done

[ -n "${HOME:-}" ] || refuse "HOME is not set"
case ${XDG_CONFIG_HOME:-} in
  /*) config_home=$XDG_CONFIG_HOME ;;
  *) config_home=$HOME/.config ;;
esac
case ${XDG_CACHE_HOME:-} in
  /*) cache_home=$XDG_CACHE_HOME ;;
  *) cache_home=$HOME/.cache ;;
esac
case ${XDG_DATA_HOME:-} in
  /*) data_home=$XDG_DATA_HOME ;;
  *) data_home=$HOME/.local/share ;;
esac
record_dir=$config_home/cn.pellora.zorvane
record=$record_dir/install-prefix
autostart_entry=$config_home/autostart/zorvane.desktop

# normalize PATH sets normal to PATH's one form: absolute (a relative one taken in the current
# folder), without empty or "." components, each ".." taking away the component before it, and
# without a trailing slash ("/" itself stays). So the prefix is shown, used, recorded and compared
# one way, however it was written (a trailing slash, as tab completion gives, or "//"). ".." is
# taken the way cd takes it, by the text: the current folder is the shell's too (cd's, past
# links), and the prefix is then exactly the folder that is shown.
normalize() {
  case $1 in
    /*) normal=$1 ;;
    *) normal=$(pwd)/$1 || refuse "cannot tell the current folder" ;;
  esac
  set -f
  saved_ifs=$IFS
  IFS=/
  # shellcheck disable=SC2086
  set -- $normal
  IFS=$saved_ifs
  set +f
  normal=
  for part in "$@"; do
    case $part in
      '' | .) ;;
      ..) normal=${normal%/*} ;;
      *) normal=$normal/$part ;;
    esac
  done
  [ -n "$normal" ] || normal=/
}

if [ -z "$prefix" ] && [ -f "$record" ]; then
  prefix=$(cat -- "$record") || refuse "cannot read $record"
fi
[ -n "$prefix" ] || prefix=$HOME/.local
# The shell expands ~ only at the start of a word, so not in --prefix=~/.local nor in quotes: taken
# as written it would be a folder named ~ in the current one.
# shellcheck disable=SC2088
case $prefix in
  "~" | "~/"*) rest=${prefix#"~"} ;;
  "~"*) rest=/.local ;;
esac
case $prefix in
  "~"*) refuse "the prefix $prefix begins with ~, which the shell left as it is (it stands for \
the home only at the start of a word: not after --prefix=, nor in quotes); nothing was written. \
Write --prefix ~$rest or --prefix \$HOME$rest" ;;
esac
normalize "$prefix"
prefix=$normal
# The launcher names the program in double quotes; characters that would need escaping there
# are refused.
nl='
'
case $prefix in
  *[\"\`\$\\%]* | *"$nl"*) refuse "the launcher cannot name a program under $prefix" ;;
esac

# The folders on the installation's paths (relative to the prefix) that installations made there,
# one a line: only those, and the program's own lib/zorvane, an uninstall removes when they are
# empty. Any other stays even when empty: an empty ~/.local/bin of the user's own, gone, would
# leave PATH without it at the next logon (~/.profile adds it only when it is there).
made_list=$prefix/.zorvane-folders

# Leftovers of an installation that was cut short.
clear_leftovers() {
  for f in $files; do
    rm -f -- "$prefix/$(dirname "$f")/.$(basename "$f").new"
  done
  rm -f -- "$made_list.new"
  for stale in "$prefix"/.zorvane-setup.*; do
    [ -d "$stale" ] && rm -rf -- "$stale"
  done
}

# The folders an uninstall removes when they are empty (see made_list), deepest first.
remove_made_folders() {
  for f in $files; do
    dir=$(dirname "$f")
    while [ "$dir" != . ]; do
      if [ "$dir" != lib/zorvane ]; then
        [ -f "$made_list" ] && grep -qxF -- "$dir" "$made_list" || break
      fi
      rmdir -- "$prefix/$dir" 2>/dev/null || break
      dir=$(dirname "$dir")
    done
  done
  rm -f -- "$made_list" || fail "cannot remove $made_list"
}

# The program the start-at-logon entry starts: the first argument of its Exec, unescaped as the
# program escapes it (the desktop entry's string escapes, then the argument's double quotes, in
# which a backslash takes the next character literally, and %% for %); nothing without an Exec.
entry_program() {
  awk '
    /^Exec[ \t]*=/ {
      v = $0
      sub(/^Exec[ \t]*=[ \t]*/, "", v)
      s = ""
      for (i = 1; i <= length(v); i++) {
        c = substr(v, i, 1)
        if (c == "\\" && i < length(v)) {
          c = substr(v, ++i, 1)
          if (c == "s") c = " "
          else if (c == "n") c = "\n"
          else if (c == "t") c = "\t"
          else if (c == "r") c = "\r"
        }
        s = s c
      }
      p = ""
      if (substr(s, 1, 1) == "\"") {
        for (i = 2; i <= length(s); i++) {
          c = substr(s, i, 1)
          if (c == "\"") break
          if (c == "\\" && i < length(s)) c = substr(s, ++i, 1)
          p = p c
        }
      } else {
        p = s
        sub(/[ \t].*/, "", p)
      }
      gsub(/%%/, "%", p)
      print p
      exit
    }' "$autostart_entry"
}

if $uninstall; then
  # Installed here: a file of the installation is.
  installed=false
  for f in $files; do
    if [ -e "$prefix/$f" ] || [ -L "$prefix/$f" ]; then installed=true; fi
  done
  if [ -d "$prefix" ]; then
    clear_leftovers
    for f in $files; do
      rm -f -- "$prefix/$f" || fail "cannot remove $prefix/$f"
    done
    remove_made_folders
  fi
  # A record of this prefix goes: where nothing is installed (the folder deleted by hand), it is
  # stale. A record an earlier release wrote may carry a trailing slash.
  if [ -f "$record" ]; then
    recorded=$(cat -- "$record") || fail "cannot read $record"
    normalize "$recorded"
    if [ "$normal" = "$prefix" ]; then
      rm -f -- "$record" || fail "cannot remove $record"
      rmdir -- "$record_dir" 2>/dev/null
    fi
  fi
  # The start-at-logon entry goes when the program it starts is not there: the one just removed
  # (by whatever path it named itself), or one removed before. An entry for another installation
  # stays, and so does one that names a program without a path (the program never writes one).
  if [ -f "$autostart_entry" ]; then
    started=$(entry_program) || fail "cannot read $autostart_entry"
    case $started in
      /*)
        [ -e "$started" ] || rm -f -- "$autostart_entry" || fail "cannot remove $autostart_entry"
        ;;
    esac
  fi
  # Where nothing was installed, the caches may serve an installation elsewhere.
  $installed || refuse "nothing is installed in $prefix"
  # The caches: the program's own (the web view's, downloaded updates, the tray's icon, which
  # is in the runtime folder when there is one), and the web view's folders named after the
  # program's file that earlier releases left (the pages keep nothing of the user's there).
  for cache in "$cache_home/cn.pellora.zorvane" "$cache_home/zorvane" "$data_home/zorvane"; do
    rm -rf -- "$cache" || fail "cannot remove $cache"
  done
  case ${XDG_RUNTIME_DIR:-} in
    /*) rm -rf -- "$XDG_RUNTIME_DIR/cn.pellora.zorvane" || fail "cannot remove the tray's icon" ;;
  esac
  say "Zorvane removed from $prefix (the ledger is kept)"
  exit 0
fi

self=$0
[ -f "$self" ] && [ -r "$self" ] || refuse "cannot read the installer itself ($self)"
digest=$(tail -c "$payload_size" -- "$self" | sha256sum) || refuse "cannot check the installer"
[ "${digest%% *}" = "$payload_sha256" ] ||
  refuse "the installer is damaged (its archive does not match its checksum); download it again"

# The libraries of $needed this machine's loader cannot load, or that it cannot load all the
# libraries of. They are asked of the loader itself, preloaded before a program of the base
# system (so nothing of ours runs): a library it cannot find it names and passes over; one
# whose own library is missing ends the listing with the name of that one, so then each is
# asked alone.
missing_libraries() {
  listing=$(LC_ALL=C "$interp" --list --preload "$needed" /bin/true 2>&1) && {
    named_in "$listing"
    return
  }
  for lib in $needed; do
    listing=$(LC_ALL=C "$interp" --list --preload "$lib" /bin/true 2>&1)
    status=$?
    named=$(named_in "$listing")
    if [ -n "$named" ]; then
      printf '%s\n' "$named"
    elif [ "$status" -ne 0 ]; then
      printf '%s\n' "$lib"
    fi
  done | sort -u
}
# The libraries the loader's listing $1 says it could not load.
named_in() {
  printf '%s\n' "$1" | sed -n \
    -e "s/^ERROR: ld.so: object '\([^']*\)' from --preload cannot be preloaded.*/\1/p" \
    -e 's/^.*error while loading shared libraries: \([^:]*\): .*/\1/p'
}

# How to install Debian packages $1 on this machine: the end of a sentence, then the command on a
# line of its own. Root runs apt itself, another user goes through sudo where there is one and
# else through su, which runs the command as root once given root's password.
install_with() {
  if [ "$(id -u)" -eq 0 ]; then
    printf 'with%s  apt install %s' "$nl" "$1"
  elif command -v sudo >/dev/null 2>&1; then
    printf 'with%s  sudo apt install %s' "$nl" "$1"
  else
    printf "as root (su asks for root's password) with%s  su -c 'apt install %s'" "$nl" "$1"
  fi
}

# to_install gains Debian package $1 (once).
want() {
  case " $to_install " in
    *" $1 "*) ;;
    *) to_install=${to_install:+$to_install }$1 ;;
  esac
}

[ -x "$interp" ] || refuse "Zorvane is a program for 64-bit x86 Debian; this machine has no $interp"
# What the machine lacks, one indented line each, and the packages that provide it.
listed=
to_install=
for lib in $(missing_libraries); do
  package=$(printf '%s\n' "$packages" | awk -v lib="$lib" '$1 == lib { print $2; exit }')
  if [ -n "$package" ]; then
    listed="$listed$nl  $lib (Debian package $package)"
    want "$package"
  else
    listed="$listed$nl  $lib"
  fi
done
# zenity draws the update helper's windows: asked for with what is missing, else warned of.
has_zenity=false
command -v zenity >/dev/null 2>&1 && has_zenity=true
# Every text of the program is Chinese; the page's fonts fall back through fontconfig to any
# installed font that covers it. Without fontconfig's fc-list, no font is known to.
chinese_fonts=
if command -v fc-list >/dev/null 2>&1; then
  chinese_fonts=$(fc-list :lang=zh family 2>/dev/null)
else
  listed="$listed$nl  fc-list, which tells whether a font covers Chinese \
(Debian package fontconfig)"
  want fontconfig
fi
if [ -z "$chinese_fonts" ]; then
  listed="$listed$nl  a font known to cover Chinese, the language of all its texts \
(Debian package fonts-noto-cjk)"
  want fonts-noto-cjk
fi
if [ -n "$listed" ]; then
  if [ -n "$to_install" ]; then
    # One command for all, so zenity too when it is missing (see below).
    what=them
    $has_zenity || {
      what="them, and zenity for an update's windows,"
      want zenity
    }
    how="Install $what $(install_with "$to_install")${nl}and run the installer again."
  else
    how="Install what provides them and run the installer again."
  fi
  refuse "Zorvane cannot be used on this machine, which lacks what it needs:$listed${nl}\
Nothing was installed. $how"
fi
$has_zenity ||
  warn "zenity is not installed, so an update from the settings page (检查更新) shows no window \
and says nothing when it fails. Install it $(install_with zenity)"

say "Installing Zorvane $version into $prefix"
mkdir -p -- "$prefix" || fail "cannot create $prefix"
clear_leftovers
stage=$(mktemp -d "$prefix/.zorvane-setup.XXXXXX") || fail "cannot write into $prefix"
trap 'rm -rf -- "$stage"' EXIT
trap 'exit 2' HUP INT TERM
# The archive dates every file at one fixed time, so that it depends on nothing but the files;
# the installed files are dated at the installation instead (-m).
tail -c "$payload_size" -- "$self" | gzip -dc | tar -xmf - -C "$stage" ||
  fail "cannot unpack the archive into $prefix"
for f in $files; do
  [ -f "$stage/$f" ] || fail "the archive lacks $f"
done

launcher=share/applications/cn.pellora.zorvane.desktop
while IFS= read -r line; do
  case $line in
    *"$prefix_mark"*) printf '%s%s%s\n' "${line%%"$prefix_mark"*}" "$prefix" "${line#*"$prefix_mark"}" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$stage/$launcher" >"$stage/$launcher.filled" && mv -f -- "$stage/$launcher.filled" "$stage/$launcher" ||
  fail "cannot write the launcher"

# The folders this installation is to make are listed before it makes any, so that an uninstall
# knows them even after a cut-short installation.
made=
for f in $files; do
  dir=$(dirname "$f")
  while [ "$dir" != . ] && [ ! -d "$prefix/$dir" ]; do
    made=$made$dir$nl
    dir=$(dirname "$dir")
  done
done
if [ -n "$made" ]; then
  { [ ! -f "$made_list" ] || cat -- "$made_list"; } >"$made_list.new" &&
    printf '%s' "$made" | sort -u -o "$made_list.new" -- "$made_list.new" - &&
    mv -f -- "$made_list.new" "$made_list" || fail "cannot write $made_list"
fi

# Each file goes beside its place first (the same folder, so the rename is atomic), then over it.
for f in $files; do
  dir=$prefix/$(dirname "$f")
  next=$dir/.$(basename "$f").new
  mkdir -p -- "$dir" || fail "cannot create $dir"
  mv -f -- "$stage/$f" "$next" || fail "cannot write $next"
  mv -fT -- "$next" "$prefix/$f" || fail "cannot replace $prefix/$f"
done

mkdir -p -- "$record_dir" || fail "cannot create $record_dir"
printf '%s\n' "$prefix" >"$record.new" && mv -f -- "$record.new" "$record" ||
  fail "cannot record the prefix in $record"
say "Zorvane $version installed: $prefix/bin/zorvane"
exit 0
