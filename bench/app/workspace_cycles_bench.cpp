// zorvane-bench-workspace-cycles [--cycles N] [--rest-seconds S]: whether the web process gives
// back what the workspace window took once the window is closed. The application runs wired as
// the program wires it over a small ledger in a private home; the tray opens the ledger page N
// times (default 25), and each time, once the page shows its records, the window manager is asked
// to close the window (_NET_CLOSE_WINDOW, as a click on a title bar's close button asks), which
// the page answers by closing it. Prints the private memory (RssAnon) of the web process and of
// the program at start, S seconds (default 30) after the first close (the floor) and S seconds
// after the last close, one JSON line each, and every tenth cycle on the way (right after that
// close); then the growth over the floor and the median time from the tray's click to the
// records shown. Needs a window
// manager on the display:
// ZORVANE_TEST_WM=openbox ZORVANE_TEST_TIMEOUT=1200 tests/e2e/with-display.sh
//   build/bench/app/zorvane-bench-workspace-cycles --cycles 100
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib names a type Status, which is ours.
#undef Status
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/app/wired_program.h"
#include "bench/common/child_run.h"
#include "bench/common/process_memory.h"
#include "e2e/page_shell.h"
#include "shell/gtk/gtk_desktop.h"
#include "shell/headless_tray.h"
#include "testing/testing.h"
#include "util/rfc3339.h"

namespace {

using namespace zorvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One finished turn, so the ledger page has a receipt to show.
void write_log(const fs::path& log) {
  fs::create_directories(log.parent_path());
  const std::string at = rfc3339::format_utc_seconds_z(rfc3339::now());
  std::ofstream out(log, std::ios::binary);
  out << R"({"timestamp":")" << at
      << R"(","type":"session_meta","payload":{"id":"cycles","cwd":"/w/cycles"}})"
         "\n"
      << R"({"timestamp":")" << at
      << R"(","type":"event_msg","payload":{"type":"task_started","turn_id":"t1"}})"
         "\n"
      << R"({"timestamp":")" << at
      << R"(","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":)"
      << R"({"input_tokens":1000,"output_tokens":50,"total_tokens":1050}}}})"
         "\n"
      << R"({"timestamp":")" << at
      << R"(","type":"event_msg","payload":{"type":"task_complete","turn_id":"t1"}})"
         "\n";
}

// Whether a window manager owns the screen: without one nobody answers _NET_CLOSE_WINDOW.
bool window_manager_running(Display* display) {
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                     XA_WINDOW, &type, &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  return got == Success && type == XA_WINDOW && count == 1;
}

// Asks the window manager to close `xid`, as a pager or a title bar's button does.
void request_close(Display* display, uint64_t xid) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(xid);
  event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // from a pager: the user's own request
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &event);
  XFlush(display);
}

// Prints one line of figures and answers the web processes' private memory together, in MiB.
double print_memory(const char* when, int cycles) {
  const std::vector<pid_t> web_processes = shell::gtk::web_processes();
  long kib = 0;
  for (pid_t pid : web_processes) kib += bench::rss_anon_kib(pid);
  const double web = kib / 1024.0;
  std::printf(
      "{\"at\":\"%s\",\"cycles\":%d,\"webProcesses\":%zu,\"webRssAnonMiB\":%.1f,"
      "\"programRssAnonMiB\":%.1f}\n",
      when, cycles, web_processes.size(), web, bench::rss_anon_kib(getpid()) / 1024.0);
  std::fflush(stdout);
  return web;
}

}  // namespace

int main(int argc, char** argv) {
  int cycles = 25, rest_seconds = 30;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--cycles") == 0) cycles = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rest-seconds") == 0) rest_seconds = std::atoi(argv[i + 1]);
  }
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr || !window_manager_running(x)) {
    std::puts("{\"error\":\"no window manager on the display (ZORVANE_TEST_WM=openbox)\"}");
    return 1;
  }
  std::unique_ptr<bench::WiredProgram> program = bench::WiredProgram::create("cycles");
  if (program == nullptr) return 1;
  write_log(program->codex_home() / "sessions/2026/12/16/rollout-cycles.jsonl");
  shell::gtk::GtkDesktop& desktop = program->desktop();
  auto rest = [&] { std::this_thread::sleep_for(std::chrono::seconds(rest_seconds)); };

  std::thread probe([&] {
    auto fail = [&](const char* what) {
      std::printf("{\"error\":\"%s\"}\n", what);
      std::fflush(stdout);
      desktop.exit(1);
    };
    if (!program->finish_first_run()) return fail("the widget did not come up");
    rest();
    print_memory("start", 0);
    double floor = 0;
    std::vector<double> open_seconds;
    for (int n = 1; n <= cycles; ++n) {
      const auto asked = std::chrono::steady_clock::now();
      shell::HeadlessTray* tray = program->tray();
      if (tray == nullptr || !tray->activate("ledger")) {
        return fail("the tray did not open the ledger");
      }
      if (!program->wait_js("workspace", "return !!document.querySelector('.record-row');")) {
        return fail("the ledger page did not show its records");
      }
      open_seconds.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
      std::shared_ptr<shell::Window> workspace = desktop.get_window("workspace");
      Result<uint64_t> xid = workspace ? workspace->native_handle() : make_error("gone");
      workspace.reset();
      if (!xid.ok() || *xid == 0) return fail("the workspace window has no X window");
      request_close(x, *xid);
      if (!testing::eventually([&] { return desktop.get_window("workspace") == nullptr; }, 60s,
                               100ms)) {
        return fail("the close request did not close the workspace");
      }
      if (n == 1) {
        rest();
        floor = print_memory("first close", n);
      } else if (n % 10 == 0 && n != cycles) {
        print_memory("closed", n);
      }
    }
    rest();
    const double last = print_memory("last close", cycles);
    std::printf(
        "{\"cycles\":%d,\"floorMiB\":%.1f,\"lastMiB\":%.1f,\"growthMiB\":%.1f,"
        "\"medianOpenSeconds\":%.2f,\"loadAverage\":%.1f}\n",
        cycles, floor, last, last - floor, bench::median(open_seconds), bench::load_average());
    desktop.exit(0);
  });
  const int status = program->run();
  probe.join();
  std::fflush(stdout);
  XCloseDisplay(x);
  fs::remove_all(program->home());
  std::_Exit(status);
}
