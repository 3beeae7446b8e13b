// zorvane-bench-strip [--seconds N] [--settle S] [--no-keeper] [--fixed-answer]: the taskbar
// monitor strip's cost in the real desktop. Starts the desktop with `main`, measures the PSS of
// the process tree (the program and its web processes; the median of seven samples a second
// apart, with their spread) and its CPU time over N seconds (default 60) with `main` alone — the
// floor — then builds the strip as the program does (sync on a real X session, the keeper thread,
// the performance sampler, get_monitor_data answered from a real ledger) and measures both again
// while the strip polls every second, the program and its web processes apart, and last the price
// of one poll's round trip. Prints one JSON line; the CPU target is 1 % of one core. To tell the
// parts apart: --no-keeper runs no keeper thread;
// --fixed-answer answers every poll after the first with the first answer (no ledger reads,
// nothing new to draw). Each measurement starts S seconds (default 3) after its page has loaded;
// the page engine compiles the strip's script hotter during its first minute, so a longer settle
// shows the steady state. Run it on a display:
// tests/e2e/with-display.sh build/bench/taskbar/zorvane-bench-strip
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_windows.h"
#include "bench/common/process_memory.h"
#include "db/database.h"
#include "performance/performance_sampler.h"
#include "performance/performance_state.h"
#include "platform/x11/x11_session.h"
#include "records/settings.h"
#include "shell/app_context.h"
#include "shell/embedded_assets.h"
#include "shell/gtk/gtk_desktop.h"
#include "shell/gtk/test_peer.h"
#include "taskbar/monitor_data.h"
#include "taskbar/taskbar_monitor.h"
#include "taskbar/taskbar_window.h"

namespace {

using namespace zorvane;
using namespace std::chrono_literals;

std::vector<long> stat_fields(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::vector<long> fields;
  if (text.empty()) return fields;
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  while (rest >> field) fields.push_back(std::atol(field.c_str()));
  return fields;  // fields[0] is field 3 (state, read as 0)
}

using bench::process_tree;

double tree_pss_once_mib() {
  long total = 0;
  for (int pid : process_tree()) total += bench::memory_of(pid).pss_kib;
  return total / 1024.0;
}

// User and system CPU time in milliseconds: of this process, and of the rest of its tree (the
// web processes).
struct CpuMs {
  double program = 0;
  double web = 0;
  double total() const { return program + web; }
};

// The median of several PSS samples a second apart, and their spread: one sample caught the
// engine between two of its own allocations or releases, and the difference of two single
// samples once came out negative.
struct PssMiB {
  double median = 0;
  double spread = 0;  // largest less smallest
};

constexpr int kPssSamples = 7;

PssMiB tree_pss_mib() {
  std::vector<double> samples;
  for (int i = 0; i < kPssSamples; ++i) {
    if (i > 0) std::this_thread::sleep_for(1s);
    samples.push_back(tree_pss_once_mib());
  }
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples.back() - samples.front()};
}

CpuMs tree_cpu_ms() {
  const double ms_per_tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  CpuMs cpu;
  for (int pid : process_tree()) {
    std::vector<long> f = stat_fields(pid);
    if (f.size() <= 12) continue;
    const double ms = static_cast<double>(f[11] + f[12]) * ms_per_tick;  // utime, stime
    (pid == getpid() ? cpu.program : cpu.web) += ms;
  }
  return cpu;
}

CpuMs cpu_ms_per_minute(std::chrono::seconds span) {
  const CpuMs before = tree_cpu_ms();
  std::this_thread::sleep_for(span);
  const CpuMs after = tree_cpu_ms();
  const double per_minute = 60.0 / static_cast<double>(span.count());
  return {(after.program - before.program) * per_minute, (after.web - before.web) * per_minute};
}

class MonitorCommands : public shell::CommandDispatcher {
 public:
  MonitorCommands(db::Database database,
                  std::shared_ptr<performance::PerformanceMonitorState> state, bool fixed_answer)
      : ledger_(database.ledger_path), state_(std::move(state)), fixed_answer_(fixed_answer) {}
  bool dispatch(shell::Call& call) override {
    if (call.command == "save_monitor_position") {
      call.reply->resolve("null");
      return true;
    }
    if (call.command != "get_monitor_data") return false;
    if (fixed_answer_ && !cached_.empty()) {
      call.reply->resolve(cached_);
      return true;
    }
    performance::PerformanceSnapshot sample =
        performance::recent_performance_sample(*state_, std::chrono::steady_clock::now());
    Result<taskbar::MonitorData> data = taskbar::build_monitor_data(ledger_, false, sample);
    if (!data.ok()) {
      call.reply->reject(data.error().message);
      return true;
    }
    std::string json;
    taskbar::serialize_monitor_data(*data, json);
    cached_ = json;
    call.reply->resolve(json);
    return true;
  }

 private:
  taskbar::MonitorLedger ledger_;
  std::shared_ptr<performance::PerformanceMonitorState> state_;
  const bool fixed_answer_;
  std::string cached_;
};

bool wait_for_page(shell::gtk::GtkDesktopTestPeer& peer, const std::string& label) {
  for (int i = 0; i < 600; ++i) {
    auto r = peer.evaluate(label, "return !!document.querySelector('#root > *');", 5s);
    if (r.ok() && r.value() == "true") return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::chrono::seconds span(60);
  std::chrono::seconds settle(3);
  bool keeper_off = false, fixed_answer = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-keeper") == 0) keeper_off = true;
    if (std::strcmp(argv[i], "--fixed-answer") == 0) fixed_answer = true;
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) span = std::chrono::seconds(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--settle") == 0)
      settle = std::chrono::seconds(std::atoi(argv[i + 1]));
  }
  char folder[] = "/tmp/zorvane-strip-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  auto database = db::open_database(std::filesystem::path(folder) / db::kLedgerFileName);
  if (!database.ok()) return 1;
  const records::AppSettings settings;  // the strip on, every metric on
  auto state = std::make_shared<performance::PerformanceMonitorState>();
  performance::apply_performance_metrics(*state, settings);
  std::thread(performance::run_performance_sampler, state).detach();

  auto context = app::create_app_context(shell::embedded_assets());
  if (!context.ok()) return 1;
  shell::gtk::GtkDesktopOptions options;
  options.single_instance = false;
  auto created = shell::gtk::GtkDesktop::create(*context, options);
  if (!created.ok()) return 1;
  shell::gtk::GtkDesktop& desktop = **created;
  desktop.set_dispatcher(std::make_shared<MonitorCommands>(*database, state, fixed_answer));
  shell::gtk::GtkDesktopTestPeer peer(desktop);
  taskbar::TaskbarHost host;
  host.desktop = &desktop;
  host.open_session = [] { return platform::x11::open_x11_session(); };

  std::thread probe([&] {
    char out[1024] = "{}";
    if (wait_for_page(peer, "main")) {
      std::this_thread::sleep_for(settle);
      const PssMiB main_pss = tree_pss_mib();
      const CpuMs main_cpu = cpu_ms_per_minute(span);
      Status synced = taskbar::sync_taskbar_monitor_window(host, settings);
      std::jthread keeper([&](std::stop_token stop) {
        if (!keeper_off) taskbar::run_taskbar_monitor_keeper(host, *database, stop);
      });
      if (synced.ok() && wait_for_page(peer, std::string(taskbar::kTaskbarMonitorLabel))) {
        std::this_thread::sleep_for(settle);
        const PssMiB strip_pss = tree_pss_mib();
        const CpuMs strip_cpu = cpu_ms_per_minute(span);
        // The price of one poll's round trip alone: the strip's page asks for the monitor data
        // this many times back to back (nothing is drawn from these answers).
        constexpr int kRoundTrips = 500;
        const auto trips_start = std::chrono::steady_clock::now();
        const CpuMs before = tree_cpu_ms();
        (void)peer.evaluate(taskbar::kTaskbarMonitorLabel,
                            "for (let i = 0; i < " + std::to_string(kRoundTrips) +
                                "; ++i) await window.__ZORVANE__.invoke('get_monitor_data');"
                                "return 1;",
                            60s);
        const CpuMs after = tree_cpu_ms();
        const double trips_minutes =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - trips_start).count() /
            60.0;
        // Less what the two pages cost meanwhile anyway.
        const double trip_program_us =
            (after.program - before.program - strip_cpu.program * trips_minutes) * 1000.0 /
            kRoundTrips;
        const double trip_web_us =
            (after.web - before.web - strip_cpu.web * trips_minutes) * 1000.0 / kRoundTrips;
        std::snprintf(out, sizeof out,
                      "{\"seconds\":%lld,\"settleSeconds\":%lld,\"pssSamples\":%d,"
                      "\"mainPssMiB\":%.1f,\"mainPssSpreadMiB\":%.1f,"
                      "\"mainAndStripPssMiB\":%.1f,\"mainAndStripPssSpreadMiB\":%.1f,"
                      "\"stripPssMiB\":%.1f,\"cpuMsPerMinuteMainAlone\":%.0f,"
                      "\"cpuMsPerMinuteWithStrip\":%.0f,\"stripProgramMsPerMinute\":%.0f,"
                      "\"stripWebMsPerMinute\":%.0f,\"programShareOfOneCore\":%.4f,"
                      "\"stripShareOfOneCore\":%.4f,\"targetShareOfOneCore\":0.01,"
                      "\"roundTripProgramUs\":%.0f,\"roundTripWebUs\":%.0f}",
                      static_cast<long long>(span.count()), static_cast<long long>(settle.count()),
                      kPssSamples, main_pss.median, main_pss.spread, strip_pss.median,
                      strip_pss.spread, strip_pss.median - main_pss.median, main_cpu.total(),
                      strip_cpu.total(), strip_cpu.program - main_cpu.program,
                      strip_cpu.web - main_cpu.web, strip_cpu.total() / 60000.0,
                      (strip_cpu.total() - main_cpu.total()) / 60000.0, trip_program_us,
                      trip_web_us);
      }
    }
    std::puts(out);
    std::fflush(stdout);
    desktop.exit(0);
  });
  int code = desktop.run([](shell::gtk::GtkDesktop&) { return zorvane::Status(); });
  probe.join();
  std::filesystem::remove_all(folder);
  return code;
}
