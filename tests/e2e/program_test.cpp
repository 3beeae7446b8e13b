// The desktop program itself under Xvfb: it starts, shows its main window and stays up; a second
// start on the same session bus hands over and exits; a polite kill ends it with status 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testing/testing.h"

namespace zorvane {
namespace {

TEST(DesktopProgram, SecondStartHandsOverAndExits) {
  const char* program = std::getenv("ZORVANE_DESKTOP");
  ASSERT_NE(program, nullptr);
  testing::TempDir home;
  const std::string script = R"SH(
set -u
z="$1"
"$z" 2>"$2/first.err" &
first=$!
owned=no
for _ in $(seq 1 200); do
  if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
       --method org.freedesktop.DBus.NameHasOwner cn.pellora.zorvane 2>/dev/null | grep -q true; then
    owned=yes; break
  fi
  sleep 0.1
done
# The main window is mapped with the product's title.
shown=no
for _ in $(seq 1 100); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Zorvane": ("zorvane"'; then shown=yes; break; fi
  sleep 0.1
done
timeout 30 "$z" 2>"$2/second.err"
second=$?
alive=no
kill -0 "$first" 2>/dev/null && alive=yes
kill -TERM "$first"
wait "$first"
echo "owned=$owned shown=$shown second=$second alive=$alive first=$?"
)SH";
  testing::ProcessResult r = testing::run_process(
      {"/bin/bash", "-c", script, "bash", program, home.path().string()}, "",
      {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home / "data").string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "owned=yes shown=yes second=0 alive=yes first=0\n")
      << testing::read_file(home / "first.err") << testing::read_file(home / "second.err");
}

// No tray host on the bus (the private bus has none): the tray falls back to an icon of its own
// and the program stays up, start after start, and ends cleanly. Also run in a build with
// AddressSanitizer, whose report would end the program.
TEST(DesktopProgram, StartsWithoutATrayHostAndStaysUp) {
  const char* program = std::getenv("ZORVANE_DESKTOP");
  ASSERT_NE(program, nullptr);
  testing::TempDir home;
  const std::string script = R"SH(
set -u
z="$1"
for start in 1 2 3; do
  "$z" 2>"$2/program.err" &
  pid=$!
  shown=no
  for _ in $(seq 1 200); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Zorvane": ("zorvane"'; then shown=yes; break; fi
    sleep 0.1
  done
  # Past the tray's wait for a host.
  sleep 2
  alive=no
  kill -0 "$pid" 2>/dev/null && alive=yes
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  echo "shown=$shown alive=$alive status=$?"
  grep -h -m1 'AddressSanitizer' "$2/program.err"
done
)SH";
  testing::ProcessResult r = testing::run_process(
      {"/bin/bash", "-c", script, "bash", program, home.path().string()}, "",
      {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home / "data").string(),
       "XDG_RUNTIME_DIR=" + home.path().string()});
  EXPECT_EQ(r.out,
            "shown=yes alive=yes status=0\nshown=yes alive=yes status=0\n"
            "shown=yes alive=yes status=0\n")
      << testing::read_file(home / "program.err");
}

}  // namespace
}  // namespace zorvane
