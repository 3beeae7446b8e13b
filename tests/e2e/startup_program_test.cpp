// The real program's start-up under Xvfb on a private bus, over a Codex home made from the real
// logs of the fixtures: before onboarding it imports and watches nothing; after onboarding it
// imports the history and a turn written while it runs reaches the ledger. The ledger is read
// through the driver while the program runs, as a second reader would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "program_home.h"
#include "testing/testing.h"
#include "tray_host.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;

class StartupProgram : public ::testing::Test {
 protected:
  StartupProgram() {
    std::filesystem::copy(testing::fixtures_dir() / "codex-logs" / "standard-cli-0.177",
                          home_ / "codex", std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(data_);
  }

  std::vector<std::string> env() const {
    return testing::program_env(home_.path(), home_ / "no-codex");
  }

  testing::ProcessResult invoke(const std::string& command, const std::string& args = "{}") {
    return testing::run_driver({"invoke", command, args, "--data", data_.string(), "--codex-home",
                                (home_ / "codex").string()},
                               "", env());
  }
  // The number of receipts in the ledger, or -1 when it cannot be read.
  int receipts() {
    testing::ProcessResult r = invoke("list_receipts", R"({"query":{"pageSize":1}})");
    const size_t at = r.out.find("\"total\":");
    return r.exit_code == 0 && at != std::string::npos ? std::stoi(r.out.substr(at + 8)) : -1;
  }
  bool receipts_reach(int count, std::chrono::seconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      if (receipts() == count) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  // Starts the program in the background and answers its pid once `main` is mapped.
  int start() {
    const char* program = std::getenv("ZORVANE_DESKTOP");
    EXPECT_NE(program, nullptr);
    const std::string script = std::string(R"SH(
"$1" </dev/null >/dev/null 2>"$2/program.err" &
echo $! > "$2/pid"
for _ in $(seq 1 200); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Zorvane": ("zorvane"'; then exit 0; fi
  sleep 0.1
done
exit 1
)SH");
    testing::ProcessResult r = testing::run_process(
        {"/bin/bash", "-c", script, "bash", program, home_.path().string()}, "", env());
    EXPECT_EQ(r.exit_code, 0) << "main never showed: " << err();
    return std::stoi(testing::read_file(home_ / "pid"));
  }
  // Ends the program politely; answers its exit status.
  int stop(int pid) {
    testing::ProcessResult r = testing::run_process(
        {"/bin/bash", "-c", "kill -TERM $1; while kill -0 $1 2>/dev/null; do sleep 0.05; done",
         "bash", std::to_string(pid)});
    return r.exit_code;
  }
  std::string err() const { return testing::read_file(home_ / "program.err"); }
  static std::string web_processes(int pid);
  bool tray_opens_ledger(testing::HostClient& host, int32_t ledger);
  void quit_through_the_tray(testing::HostClient& host, int32_t quit, int pid);

  testing::TempDir home_;
  // Where the program keeps its ledger: LocalAppData and the application identifier.
  std::filesystem::path data_ = home_ / "share" / "cn.pellora.zorvane";
};

TEST_F(StartupProgram, BeforeOnboardingNothingIsImported) {
  int pid = start();
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(receipts(), 0) << err();
  EXPECT_TRUE(std::filesystem::exists(data_ / "ledger.sqlite3"));
  EXPECT_EQ(stop(pid), 0);
}

TEST_F(StartupProgram, AfterOnboardingTheHistoryIsImportedAndANewTurnArrives) {
  ASSERT_EQ(invoke("save_settings", R"({"settings":{"onboardingComplete":true}})").exit_code, 0);
  int pid = start();
  ASSERT_TRUE(receipts_reach(3, 20s)) << err();

  std::filesystem::path log;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home_ / "codex")) {
    if (e.path().extension() == ".jsonl") log = e.path();
  }
  // One more finished turn in the real CLI's shape; written again while none has arrived (the
  // watcher sets its watches on its own thread after start-up).
  bool arrived = false;
  for (int i = 0; i < 10 && !arrived; ++i) {
    const std::string id = "e2e-turn-" + std::to_string(i);
    testing::append_file(
        log,
        R"({"timestamp":"2026-12-16T08:00:00.000Z","type":"event_msg","payload":{"type":"task_started","turn_id":")" +
            id + "\"}}\n" +
            R"({"timestamp":"2026-12-16T08:00:05.000Z","type":"event_msg","payload":{"type":"task_complete","turn_id":")" +
            id + "\"}}\n");
    arrived = receipts_reach(4 + i, 3s);
  }
  EXPECT_TRUE(arrived) << err();
  EXPECT_EQ(stop(pid), 0);
}

bool serve_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return testing::serve_main_context_until(done, limit);
}

bool window_mapped(const std::string& geometry) {
  testing::ProcessResult r =
      testing::run_process({"/bin/bash", "-c", "xwininfo -root -tree 2>/dev/null"});
  return r.out.find(geometry) != std::string::npos;
}

TEST_F(StartupProgram, TheTrayOpensTheLedgerThroughThePageAndQuits) {
  // The widget (not the first-run screen) listens to the tray's events.
  ASSERT_EQ(invoke("save_settings", R"({"settings":{"onboardingComplete":true}})").exit_code, 0);
  testing::WatcherStandIn watcher;
  int pid = start();
  ASSERT_TRUE(serve_until([&] { return watcher.item().has_value(); }, 20s)) << err();
  testing::HostClient host(watcher.item()->first, watcher.item()->second);
  std::vector<testing::MenuEntry> menu = host.menu();
  std::vector<std::string> labels;
  for (const testing::MenuEntry& e : menu) labels.push_back(e.separator ? "-" : e.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"额度剩余：--%", "重置日期：--", "总账", "设置", "-",
                                              "退出"}));
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_FALSE(menu[0].enabled);
  EXPECT_FALSE(menu[1].enabled);

  EXPECT_TRUE(tray_opens_ledger(host, menu[2].id))
      << err() << testing::run_process({"/bin/bash", "-c", "xwininfo -root -tree"}).out;

  quit_through_the_tray(host, menu[5].id, pid);
}

// The web process the pages share ends (the out-of-memory killer's choice, a crash): a new one
// starts, the widget's page comes back and answers the tray again.
TEST_F(StartupProgram, AfterTheWebProcessIsKilledTheTrayStillOpensTheLedger) {
  ASSERT_EQ(invoke("save_settings", R"({"settings":{"onboardingComplete":true}})").exit_code, 0);
  testing::WatcherStandIn watcher;
  int pid = start();
  ASSERT_TRUE(serve_until([&] { return watcher.item().has_value(); }, 20s)) << err();
  testing::HostClient host(watcher.item()->first, watcher.item()->second);
  std::vector<testing::MenuEntry> menu = host.menu();
  ASSERT_EQ(menu.size(), 6u);
  ASSERT_TRUE(serve_until([&] { return !web_processes(pid).empty(); }, 20s)) << err();
  // Killed once the widget's page has most likely booted (before that, it would not come back
  // either).
  serve_until([] { return false; }, 4s);
  const std::string before = web_processes(pid);
  testing::run_process({"/bin/bash", "-c", "kill -KILL $1", "bash", before});
  ASSERT_TRUE(serve_until(
      [&] {
        const std::string now = web_processes(pid);
        return !now.empty() && now != before;
      },
      10s))
      << "no web process started again";
  EXPECT_TRUE(tray_opens_ledger(host, menu[2].id))
      << err() << testing::run_process({"/bin/bash", "-c", "xwininfo -root -tree"}).out;
  quit_through_the_tray(host, menu[5].id, pid);
}

// The pids of the program's web processes, one text; empty when none runs.
std::string StartupProgram::web_processes(int pid) {
  testing::ProcessResult r = testing::run_process(
      {"/bin/bash", "-c", "pgrep -P $1 -d ' ' WebKitWebProces", "bash", std::to_string(pid)});
  std::string out = r.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// "总账": the main page answers open-ledger with open_workspace, which creates the window. The
// page listens once it has booted, so the click is repeated until the window is there.
bool StartupProgram::tray_opens_ledger(testing::HostClient& host, int32_t ledger) {
  for (int i = 0; i < 20; ++i) {
    host.click(ledger);
    if (serve_until([] { return window_mapped("1280x815"); }, 1s)) return true;
  }
  return false;
}

void StartupProgram::quit_through_the_tray(testing::HostClient& host, int32_t quit, int pid) {
  host.click(quit);
  testing::ProcessResult ended = testing::run_process(
      {"/bin/bash", "-c",
       "for _ in $(seq 1 200); do kill -0 $1 2>/dev/null || exit 0; sleep 0.05; done; exit 1",
       "bash", std::to_string(pid)});
  EXPECT_EQ(ended.exit_code, 0) << "quit did not end the program";
  if (ended.exit_code != 0) stop(pid);
}

}  // namespace
}  // namespace zorvane
