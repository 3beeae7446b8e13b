#!/bin/sh
# Zorvane's update helper. The program writes it beside the downloaded installer in its private
# update folder, starts it detached and exits. It waits for the program to end (30 s at most),
# runs the installer silently, shows how that went (with zenity when a display and zenity are
# there, else without a word), starts the updated program again on success, and deletes the
# installer and itself at the end, whatever happened.
#
# Arguments (every value arrives here, never inside this text):
#   $1 the program's process id   $2 the installer   $3 the program's file   $4 the version
# Descriptor 3: the installer's bytes as the program verified them, in a memory file nothing can
# change any more. They are what runs; the file $2 is only deleted, so a file swapped in there
# after the check never runs.
set -u

parent_pid=$1
installer=$2
program=$3
version=$4
helper=$0

trap 'rm -f -- "$installer" "$helper"' EXIT
trap 'exit 1' HUP INT TERM

dialogs=false
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } &&
  command -v zenity >/dev/null 2>&1; then
  dialogs=true
fi

# Text for zenity's Pango markup: entities for the markup's own characters, and the backslash
# doubled, since zenity reads escapes such as \n in its text.
markup() {
  printf '%s' "$1" | sed -e 's/\\/\\\\/g' -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' \
    -e 's/"/\&quot;/g' -e "s/'/\&#39;/g"
}

# Whether process $1 runs (an ended process that no one has reaped yet counts as ended).
alive() {
  kill -0 "$1" 2>/dev/null || return 1
  state=$(sed -e 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ "$state" != Z ]
}

# A failure stays on screen until the user closes it.
fail() {
  if $dialogs; then
    zenity --error --title="$1" --text="$(markup "$2")" --ok-label="关闭" --width=440 \
      >/dev/null 2>&1
  fi
  exit 1
}

deadline=$(($(date +%s) + 30))
while alive "$parent_pid" && [ "$(date +%s)" -lt "$deadline" ]; do
  sleep 0.1
done

if [ -L "$installer" ]; then
  fail "更新未能启动" "无法启动安装程序：Too many levels of symbolic links"
elif [ ! -f "$installer" ]; then
  fail "更新未能启动" "无法启动安装程序：No such file or directory"
fi
if [ ! -r /proc/self/fd/3 ]; then
  fail "更新未能启动" "无法启动安装程序：Bad file descriptor"
fi

/proc/self/fd/3 /S </dev/null >/dev/null 2>&1 &
installer_pid=$!
exec 3<&-
progress_pid=
if $dialogs; then
  status="正在更新 Zorvane
目标版本 v$version
正在启动静默安装，请勿关闭电脑…"
  # zenity cannot refuse a close request, so while the installer runs a progress window that
  # was closed is shown again at once (after a pause short enough not to be seen, so a zenity
  # that cannot show anything is not restarted without end). Every window reads the same pipe:
  # the one shown when the installer ends gets the 100 and closes itself.
  {
    while alive "$installer_pid"; do sleep 0.25; done
    echo 100
  } | {
    while :; do
      zenity --progress --pulsate --no-cancel --auto-close --title="Zorvane更新" \
        --text="$(markup "$status")" --width=440 >/dev/null 2>&1
      alive "$installer_pid" || break
      sleep 0.1
    done
  } &
  progress_pid=$!
fi
wait "$installer_pid"
code=$?
[ -n "$progress_pid" ] && wait "$progress_pid"
rm -f -- "$installer"

if [ "$code" -ne 0 ]; then
  fail "更新安装失败" "安装程序返回错误代码 $code。请关闭窗口后重新检查更新。"
fi
if [ ! -f "$program" ]; then
  fail "更新安装失败" "安装已结束，但未找到原路径下的 Zorvane程序。"
fi
if [ ! -x "$program" ]; then
  fail "更新完成，重启失败" "请手动打开 Zorvane：Permission denied"
fi
"$program" </dev/null >/dev/null 2>&1 &
if $dialogs; then
  # The success note closes itself 1.2 s later.
  zenity --info --title="更新安装完成" --text="$(markup "Zorvane已更新，正在重新打开软件…")" \
    --width=440 >/dev/null 2>&1 &
  note_pid=$!
  sleep 1.2
  kill "$note_pid" 2>/dev/null
fi
exit 0
