// The real program under Xvfb over a ledger it cannot open: it says why on stderr and in a
// message window with the same text, waits there until the window's button is pressed, then
// exits with status 1, the ledger folder as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "program_home.h"
#include "testing/testing.h"
#include "x_pointer.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Case {
  const char* what;
  // Makes the ledger folder "$1" (which does not exist yet) what the case needs; "$2" is a
  // real ledger made by the driver in a folder of its own.
  const char* prepare;
  // Starts the program "$1" over the ledger folder "$2" (exec, so that its pid stays).
  const char* start;
  // The cause after "Zorvane failed to start: ".
  const char* cause;
};

// Root may write into any folder unless it gives up the capabilities that let it.
constexpr const char* kWithoutOverride =
    "exec capsh --drop=cap_dac_override,cap_dac_read_search,cap_fowner -- -c 'exec \"$0\"' \"$1\"";

const Case kCases[] = {
    {"a ledger of random bytes",
     R"(mkdir -p "$1" && head -c 65536 /dev/urandom > "$1/ledger.sqlite3")", R"(exec "$1")",
     "file is not a database"},
    {"a read-only ledger folder", R"(cp -r "$2" "$1" && chmod 555 "$1")", kWithoutOverride,
     "attempt to write a readonly database"},
    {"a ledger folder that is a file", R"(echo 'not a folder' > "$1")", R"(exec "$1")",
     "Not a directory (os error 20)"},
    // The full file system is a small one of its own over the folder, in a mount namespace.
    {"a full file system", R"(mkdir -p "$1")",
     R"(exec unshare -m sh -c 'mount -t tmpfs -o size=128k tmpfs "$1" &&
          { head -c 1M /dev/zero > "$1/filler" 2>/dev/null; exec "$0"; }' "$1" "$2")",
     "database or disk is full"},
};

class StartFailureProgram : public ::testing::Test {
 protected:
  std::vector<std::string> env() const {
    return testing::program_env(home_.path(), home_ / "no-codex");
  }
  std::string bash(const std::string& script, const std::vector<std::string>& args = {}) {
    return testing::run_bash(script, args, env());
  }
  // Every entry of `path` with its mode, size and bytes' digest, but for the web engine's own
  // folder: the engine makes it as the first window opens, before start-up reads the ledger.
  std::string snapshot(const std::filesystem::path& path) {
    return bash(R"(find "$1" -path "$1/webkit" -prune -o -printf '%p %m %s\n' | sort
                   find "$1" -path "$1/webkit" -prune -o -type f -exec sha256sum {} + | sort)",
                {path.string()});
  }

  testing::TempDir home_;
  std::filesystem::path data_ = home_ / "share" / "cn.pellora.zorvane";
};

// The message window's id and geometry ("WxH+X+Y") once it is mapped; empty when it never is.
std::smatch failure_window(std::string& listing) {
  const std::regex window(
      R"((0x[0-9a-f]+) "Zorvane failed to start: [^\n]*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+))");
  std::smatch found;
  for (int i = 0; i < 200; ++i) {
    listing = testing::run_process({"/bin/bash", "-c", "xwininfo -root -tree"}).out;
    if (std::regex_search(listing, found, window)) return found;
    std::this_thread::sleep_for(50ms);
  }
  return found;
}

TEST_F(StartFailureProgram, EachFailureIsShownInAMessageWindowUntilItIsClosed) {
  const char* program = std::getenv("ZORVANE_DESKTOP");
  ASSERT_NE(program, nullptr);
  const std::filesystem::path ledger = home_ / "ledger";
  ASSERT_EQ(
      testing::run_driver({"invoke", "save_settings", R"({"settings":{"onboardingComplete":true}})",
                           "--data", ledger.string(), "--codex-home", (home_ / "codex").string()},
                          "", env())
          .exit_code,
      0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(home_ / "share");
    std::filesystem::create_directories(home_ / "share");
    bash(c.prepare, {data_.string(), ledger.string()});
    const std::string before = snapshot(data_);
    const std::string expected = std::string("Zorvane failed to start: ") + c.cause;

    // In the background, its pid and then its exit status in files.
    const std::string run = std::string("( (") + c.start +
                            R"() </dev/null >/dev/null 2>"$3/program.err" & echo $! > "$3/pid"
                               wait $!; echo $? > "$3/status" ) >/dev/null 2>&1 &)";
    bash(run, {program, data_.string(), home_.path().string()});
    std::string listing;
    std::smatch window = failure_window(listing);
    ASSERT_FALSE(window.empty()) << "no message window:\n"
                                 << listing << testing::read_file(home_ / "program.err");
    EXPECT_EQ(bash("xprop -id $1 _NET_WM_NAME", {window[1].str()}),
              "_NET_WM_NAME(UTF8_STRING) = \"" + expected + "\"\n");
    EXPECT_EQ(testing::read_file(home_ / "program.err"), expected + "\n");

    // The program waits on its window, and the window on its button (along its bottom edge).
    std::this_thread::sleep_for(1s);
    const std::string pid = testing::read_file(home_ / "pid");
    EXPECT_EQ(testing::run_process({"/bin/kill", "-0", pid.substr(0, pid.find('\n'))}).exit_code, 0)
        << "the program did not wait for its message window to close";
    // A press that comes before the window has taken its final size and drawn its button
    // does nothing: pressed again where the button is now, until the program has ended.
    auto ended_within = [&](std::chrono::milliseconds limit) {
      const auto end = std::chrono::steady_clock::now() + limit;
      while (!fs::exists(home_ / "status") || testing::read_file(home_ / "status").empty()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
      }
      return true;
    };
    bool ended = false;
    for (int press = 0; press < 10 && !ended; ++press) {
      // Closed but not ended yet, or still there.
      if (press > 0 && (window = failure_window(listing)).empty()) break;
      const int x = std::stoi(window[4].str()) + std::stoi(window[2].str()) / 2;
      const int y = std::stoi(window[5].str()) + std::stoi(window[3].str()) - 12;
      ASSERT_TRUE(testing::click_pointer(x, y, 1));
      ended = ended_within(2s);
    }
    ended = ended || ended_within(10s);
    EXPECT_TRUE(ended) << "the window's button did not end the program";
    EXPECT_EQ(testing::read_file(home_ / "status"), "1\n");
    EXPECT_EQ(snapshot(data_), before);
    std::filesystem::remove(home_ / "status");
  }
}

}  // namespace
}  // namespace zorvane
