// zorvane-bench-page-growth [--minutes N] [--receipt-seconds S] [--sample-seconds T] [--rest]
// [--no-workspace] [--events-per-second E [--event NAME]]:
// whether the pages' memory is bounded while the program is used. The application runs wired as
// the program wires it (keepers, sampler, strip, live watcher) over an empty ledger in a private
// home; after onboarding the tray opens the ledger page, and a turn is appended to a session log
// every S seconds (default 3), so each window prints or refreshes once per receipt. Every T
// seconds (default 60) it prints one JSON line: the minute, the resident and proportional memory
// of the program and of the web process, and per page the element count, the printer queue and
// what the page keeps in its timers and listeners. --rest appends nothing (the floor: the same
// program at rest, in the same run when run beside it); --no-workspace leaves the ledger page
// closed, to tell the windows' shares apart; --events-per-second sends E events a second that the
// pages take without drawing anything new, and no receipts (the event delivery's share); with
// --event NAME (payload null) instead, e.g. pricing-updated, which reloads the dashboard. Runs N
// minutes (default 60) on a display:
// tests/e2e/with-display.sh build/bench/app/zorvane-bench-page-growth
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/app/wired_program.h"
#include "bench/common/process_memory.h"
#include "e2e/page_shell.h"
#include "shell/gtk/gtk_desktop.h"
#include "util/rfc3339.h"

namespace {

using namespace zorvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using bench::Memory;
using bench::memory_of;

// The web processes together.
Memory web_memory() {
  Memory total;
  for (pid_t pid : shell::gtk::web_processes()) {
    const Memory m = memory_of(pid);
    total.rss_kib += m.rss_kib;
    total.pss_kib += m.pss_kib;
  }
  return total;
}

std::string rfc3339_now() { return rfc3339::format_utc_seconds_z(rfc3339::now()); }

void append(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
}

void append_turn(const fs::path& log, int n) {
  const std::string at = rfc3339_now();
  const std::string id = "turn-" + std::to_string(n);
  append(
      log,
      R"({"timestamp":")" + at +
          R"(","type":"event_msg","payload":{"type":"task_started","turn_id":")" + id + "\"}}\n" +
          R"({"timestamp":")" + at +
          R"(","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":)" +
          std::to_string(1000 + n) + R"(,"output_tokens":50,"total_tokens":)" +
          std::to_string(1050 + n) + "}}}}\n");
  std::this_thread::sleep_for(300ms);
  append(log, R"({"timestamp":")" + at +
                  R"(","type":"event_msg","payload":{"type":"task_complete","turn_id":")" + id +
                  "\"}}\n");
}

// What a page holds: elements, the printer's queue and slips, and the timers and listeners it
// has registered (counted by wrapping the page's own registration calls, installed once).
const char* kPageProbe = R"JS(
if (!window.__growth) {
  const g = { timers: new Set(), intervals: new Set(), listeners: 0, frames: 0 };
  const st = window.setTimeout, ct = window.clearTimeout;
  const si = window.setInterval, ci = window.clearInterval;
  window.setTimeout = function (f, ...a) {
    const id = st.call(window, (...x) => { g.timers.delete(id); return typeof f === 'function' ? f(...x) : undefined; }, ...a);
    g.timers.add(id); return id; };
  window.clearTimeout = function (id) { g.timers.delete(id); return ct.call(window, id); };
  window.setInterval = function (...a) { const id = si.apply(window, a); g.intervals.add(id); return id; };
  window.clearInterval = function (id) { g.intervals.delete(id); return ci.call(window, id); };
  const add = EventTarget.prototype.addEventListener, remove = EventTarget.prototype.removeEventListener;
  EventTarget.prototype.addEventListener = function (...a) { g.listeners++; return add.apply(this, a); };
  EventTarget.prototype.removeEventListener = function (...a) { g.listeners--; return remove.apply(this, a); };
  const raf = window.requestAnimationFrame;
  window.requestAnimationFrame = function (f) { g.frames++; return raf.call(window, f); };
  window.__growth = g;
}
const g = window.__growth;
const frames = g.frames; g.frames = 0;
return JSON.stringify({ elements: document.getElementsByTagName('*').length,
  slips: document.querySelectorAll('.receipt').length,
  rows: document.querySelectorAll('.record-row').length,
  animations: document.getAnimations ? document.getAnimations().length : -1,
  running: document.getAnimations ? document.getAnimations().filter((a) => a.playState === 'running')
    .map((a) => (a.animationName || a.transitionProperty || 'script') + '@' +
      (a.effect && a.effect.target ? a.effect.target.className : '')) : [],
  timers: g.timers.size, intervals: g.intervals.size, listeners: g.listeners, frames });
)JS";

}  // namespace

int main(int argc, char** argv) {
  int minutes = 60, receipt_seconds = 3, sample_seconds = 60;
  bool rest = false, no_workspace = false;
  int events_per_second = 0;
  std::string event_name = "source-error", event_payload = "\"\"";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rest") == 0) rest = true;
    if (std::strcmp(argv[i], "--no-workspace") == 0) no_workspace = true;
    if (i + 1 >= argc) continue;
    if (std::strcmp(argv[i], "--minutes") == 0) minutes = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--receipt-seconds") == 0) receipt_seconds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--sample-seconds") == 0) sample_seconds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--event") == 0) {
      event_name = argv[i + 1];
      event_payload = "null";
    }
    if (std::strcmp(argv[i], "--events-per-second") == 0) {
      events_per_second = std::atoi(argv[i + 1]);
    }
  }
  std::unique_ptr<bench::WiredProgram> program = bench::WiredProgram::create(
      "growth",
      [](shell::AppContext& context) { context.main_window.keep_on_close_request = true; });
  if (program == nullptr) return 1;
  const fs::path log = program->codex_home() / "sessions/2026/12/16/rollout-growth.jsonl";
  fs::create_directories(log.parent_path());
  append(log, R"({"timestamp":")" + rfc3339_now() +
                  R"(","type":"session_meta","payload":{"id":"growth","cwd":"/w/growth"}})"
                  "\n");
  shell::gtk::GtkDesktop& desktop = program->desktop();
  auto js = [&](const std::string& label, const std::string& body) {
    return program->js(label, body);
  };

  std::thread probe([&] {
    const bool up =
        program->finish_first_run() &&
        (no_workspace ||
         (program->tray() != nullptr && program->tray()->activate("ledger") &&
          program->wait_js("workspace", "return !!document.querySelector('.records-panel');")));
    if (!up) {
      std::puts("{\"error\":\"the pages did not come up\"}");
      std::fflush(stdout);
      desktop.exit(1);
      return;
    }
    std::atomic<bool> done{false};
    std::thread writer([&] {
      if (events_per_second > 0) {
        // Events alone, which the pages take without drawing anything new: the delivery's share.
        while (!done.load()) {
          desktop.emit(event_name, event_payload);
          std::this_thread::sleep_for(std::chrono::milliseconds(1000 / events_per_second));
        }
        return;
      }
      for (int n = 0; !done.load(); ++n) {
        if (!rest) append_turn(log, n);
        std::this_thread::sleep_for(std::chrono::seconds(receipt_seconds));
      }
    });
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::minutes(minutes);
    for (auto next = start; next <= end; next += std::chrono::seconds(sample_seconds)) {
      std::this_thread::sleep_until(next);
      const Memory web = web_memory();
      const Memory program = memory_of(getpid());
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60.0;
      std::printf(
          "{\"minute\":%.1f,\"webRssMiB\":%.1f,\"webPssMiB\":%.1f,\"programRssMiB\":%.1f,"
          "\"programPssMiB\":%.1f,\"main\":%s,\"workspace\":%s,\"strip\":%s}\n",
          elapsed, web.rss_kib / 1024.0, web.pss_kib / 1024.0, program.rss_kib / 1024.0,
          program.pss_kib / 1024.0, js("main", kPageProbe).c_str(),
          js("workspace", kPageProbe).c_str(), js("taskbar-monitor", kPageProbe).c_str());
      std::fflush(stdout);
    }
    done.store(true);
    writer.join();
    desktop.exit(0);
  });
  const int status = program->run();
  probe.join();
  std::fflush(stdout);
  fs::remove_all(program->home());
  std::_Exit(status);
}
