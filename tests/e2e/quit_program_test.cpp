// The real program quits while a quota query waits on a Codex CLI that never answers and has
// started a child of its own: whichever way it goes (the tray's 退出, a polite kill, its X server
// gone, its session bus gone), nothing of the query's process group is left behind.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process_group_testing.h"
#include "program_home.h"
#include "testing/testing.h"
#include "tray_host.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;

class QuitProgram : public ::testing::Test {
 protected:
  QuitProgram() {
    // It notes its group, starts a child and waits for it: no answer ever comes.
    testing::write_file(codex_,
                        "#!/bin/sh\necho $$ >> \"$(dirname \"$0\")/groups\"\n"
                        "sleep 300 &\nwait\n");
    std::filesystem::permissions(codex_, std::filesystem::perms::owner_all);
  }
  ~QuitProgram() override {
    for (const std::string& pid : helpers_) testing::run_process({"/bin/kill", pid});
  }

  std::vector<std::string> env() const {
    std::vector<std::string> e = testing::program_env(home_.path(), codex_);
    e.insert(e.end(), own_env_.begin(), own_env_.end());
    return e;
  }
  std::string bash(const std::string& script, const std::vector<std::string>& args = {}) {
    return testing::run_bash(script, args, env());
  }

  // Starts `command` (reading its address from its descriptor 3) for the program alone;
  // answers the address.
  std::string start_helper(const std::string& command) {
    const std::string out = bash(
        R"(f="$1/helper-$RANDOM"; : > "$f"; $2 3>"$f" >/dev/null 2>&1 & echo $!
           for _ in $(seq 1 100); do [[ -s "$f" ]] && break; sleep 0.05; done; head -n1 "$f")",
        {home_.path().string(), command});
    std::istringstream lines(out);
    std::string pid;
    std::string address;
    std::getline(lines, pid);
    std::getline(lines, address);
    helpers_.push_back(pid);
    EXPECT_FALSE(address.empty()) << command;
    return address;
  }
  // The program on an X server of its own, which the test can end; answers the server's pid.
  std::string own_display() {
    own_env_.push_back("DISPLAY=:" + start_helper("Xvfb -displayfd 3 -nolisten tcp -noreset"));
    return helpers_.back();
  }
  std::string own_session_bus() {
    own_env_.push_back(
        "DBUS_SESSION_BUS_ADDRESS=" +
        start_helper("dbus-daemon --nofork --print-address=3 --config-file=" +
                     (testing::source_dir() / "tests/e2e/session-bus.conf").string()));
    return helpers_.back();
  }

  // Starts the program once the widget's page would ask for the quota (after onboarding), and
  // waits until the query has started the CLI. Answers the program's pid.
  std::string start() {
    EXPECT_EQ(testing::run_driver(
                  {"invoke", "save_settings", R"({"settings":{"onboardingComplete":true}})",
                   "--data", (home_ / "share" / "cn.pellora.zorvane").string(), "--codex-home",
                   (home_ / "codex").string()},
                  "", env())
                  .exit_code,
              0);
    const char* program = std::getenv("ZORVANE_DESKTOP");
    EXPECT_NE(program, nullptr);
    std::string pid = bash(R"("$1" </dev/null >/dev/null 2>"$2/program.err" & echo $!)",
                           {program, home_.path().string()});
    pid.pop_back();
    bash(R"(for _ in $(seq 1 400); do [[ -s "$1/groups" ]] && exit 0; sleep 0.05; done; exit 1)",
         {home_.path().string()});
    // The CLI's own child is running too.
    for (pid_t group : groups()) {
      EXPECT_TRUE(testing::eventually([&] { return testing::count_group_members(group) >= 2; }, 5s))
          << "group " << group << " never held the CLI's child";
    }
    return pid;
  }

  std::vector<pid_t> groups() const {
    std::vector<pid_t> all;
    std::istringstream lines(testing::read_file(home_ / "groups"));
    for (std::string line; std::getline(lines, line);) all.push_back(std::stoi(line));
    return all;
  }
  // The program ended within 10 s and no process of any query's group is left.
  void expect_all_gone(const std::string& pid) {
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(testing::run_process(
                  {"/bin/bash", "-c",
                   "for _ in $(seq 1 200); do kill -0 $1 2>/dev/null || exit 0; sleep 0.05; done; "
                   "exit 1",
                   "bash", pid})
                  .exit_code,
              0)
        << "the program is still running";
    std::printf("the program ended %lld ms after it was asked to\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - asked)
                                           .count()));
    // Killed processes take a moment to go; ones left running stay.
    ASSERT_FALSE(groups().empty());
    for (pid_t group : groups()) {
      testing::group_empties(group);
      EXPECT_EQ(testing::count_group_members(group), 0)
          << "group " << group << " left running\n"
          << testing::read_file(home_ / "program.err");
      testing::run_process({"/bin/kill", "-KILL", "--", "-" + std::to_string(group)});
    }
  }

  testing::TempDir home_;
  std::filesystem::path codex_ = home_ / "codex-cli";
  std::vector<std::string> own_env_;
  std::vector<std::string> helpers_;  // pids of the servers started for the program alone
};

TEST_F(QuitProgram, ThroughTheTray) {
  testing::WatcherStandIn watcher;
  const std::string pid = start();
  ASSERT_TRUE(testing::serve_main_context_until([&] { return watcher.item().has_value(); }, 20s));
  testing::HostClient host(watcher.item()->first, watcher.item()->second);
  std::vector<testing::MenuEntry> menu = host.menu();
  ASSERT_EQ(menu.size(), 6u);
  ASSERT_EQ(menu[5].label, "退出");
  host.click(menu[5].id);
  expect_all_gone(pid);
}

TEST_F(QuitProgram, OnAPoliteKill) {
  const std::string pid = start();
  bash("kill -TERM $1", {pid});
  expect_all_gone(pid);
}

TEST_F(QuitProgram, WhenItsXServerIsGone) {
  const std::string server = own_display();
  const std::string pid = start();
  bash("kill -KILL $1", {server});
  expect_all_gone(pid);
}

TEST_F(QuitProgram, WhenItsSessionBusIsGone) {
  const std::string bus = own_session_bus();
  const std::string pid = start();
  bash("kill -KILL $1", {bus});
  expect_all_gone(pid);
}

}  // namespace
}  // namespace zorvane
