// shell_footprint_bench [--separate] [--gpu]: starts the real desktop (as the program
// does) and prints, as one JSON line, the time from process start to the main window's first
// painted frame and the PSS of the process and all its children (web, network processes) with
// the main window alone and then with `workspace` and `taskbar-monitor` open too.
// Run it on a display, e.g. tests/e2e/with-display.sh build/bench/shell/shell_footprint_bench.
#include <unistd.h>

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
#include "shell/app_context.h"
#include "shell/embedded_assets.h"
#include "shell/gtk/gtk_desktop.h"
#include "shell/gtk/test_peer.h"
#include "taskbar/taskbar_window.h"

namespace {

using namespace zorvane;
using namespace std::chrono_literals;

// Seconds since the process started (from /proc/self/stat, field 22, in clock ticks).
double seconds_since_start() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) rest >> field;
  const double start = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::ifstream uptime("/proc/uptime");
  double up = 0;
  uptime >> up;
  return up - start;
}

// PSS of this process and every descendant, in KiB, and how many processes that was.
std::pair<long, int> tree_pss() {
  const std::vector<int> tree = bench::process_tree();
  long total = 0;
  for (int pid : tree) total += bench::memory_of(pid).pss_kib;
  return {total, static_cast<int>(tree.size())};
}

bool wait_for_page(shell::gtk::GtkDesktopTestPeer& peer, const std::string& label) {
  for (int i = 0; i < 600; ++i) {
    auto r = peer.evaluate(label,
                           "return !!window.__ZORVANE__ && document.readyState === 'complete'"
                           " && !!document.querySelector('#root > *');",
                           5s);
    if (r.ok() && r.value() == "true") return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

shell::WindowOptions strip_window() {
  shell::WindowOptions o = taskbar::taskbar_monitor_window_options();
  o.visible = true;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  bool separate = false, gpu = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--separate") == 0) separate = true;
    if (std::strcmp(argv[i], "--gpu") == 0) gpu = true;
  }
  auto context = app::create_app_context(shell::embedded_assets());
  if (!context.ok()) return 1;
  shell::gtk::GtkDesktopOptions options;
  options.single_instance = false;
  options.shared_web_process = !separate;
  options.gpu_compositing = gpu;
  auto created = shell::gtk::GtkDesktop::create(*context, options);
  if (!created.ok()) return 1;
  shell::gtk::GtkDesktop& desktop = **created;
  shell::gtk::GtkDesktopTestPeer peer(desktop);

  std::thread probe([&] {
    std::string out = "{\"webProcess\":\"";
    out += separate ? "separate" : "shared";
    out += gpu ? "\",\"drawing\":\"gpu\"" : "\",\"drawing\":\"cpu\"";
    if (wait_for_page(peer, "main")) {
      // Two animation frames after the page rendered: its first frame has been painted.
      (void)peer.evaluate("main",
                          "await new Promise((r) => requestAnimationFrame(() => "
                          "requestAnimationFrame(r))); return null;");
      char buf[128];
      std::snprintf(buf, sizeof buf, ",\"firstPaintMs\":%.0f", seconds_since_start() * 1000);
      out += buf;
      std::this_thread::sleep_for(3s);
      auto [main_pss, main_procs] = tree_pss();
      std::snprintf(buf, sizeof buf, ",\"mainPssMiB\":%.1f,\"mainProcesses\":%d", main_pss / 1024.0,
                    main_procs);
      out += buf;
      (void)desktop.create_window(strip_window());
      wait_for_page(peer, "taskbar-monitor");
      std::this_thread::sleep_for(3s);
      auto [two_pss, two_procs] = tree_pss();
      std::snprintf(buf, sizeof buf,
                    ",\"mainAndMonitorPssMiB\":%.1f,\"mainAndMonitorProcesses\":%d",
                    two_pss / 1024.0, two_procs);
      out += buf;
      (void)desktop.create_window(app::workspace_window_options("ledger"));
      wait_for_page(peer, "workspace");
      std::this_thread::sleep_for(3s);
      auto [all_pss, all_procs] = tree_pss();
      std::snprintf(buf, sizeof buf, ",\"threeWindowsPssMiB\":%.1f,\"threeWindowsProcesses\":%d",
                    all_pss / 1024.0, all_procs);
      out += buf;
    }
    out += "}";
    std::puts(out.c_str());
    std::fflush(stdout);
    desktop.exit(0);
  });
  int code = desktop.run([](shell::gtk::GtkDesktop&) { return zorvane::Status(); });
  probe.join();
  return code;
}
