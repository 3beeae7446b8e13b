// The real desktop for tests that run page code in WebKitGTK: one GtkDesktop per test process
// (under with-display.sh), its event loop on a thread of its own, the window `main` showing our
// page, helpers that run scripts in a page and read their JSON answers, and the web processes
// the desktop started.
//
// Thread-safe as GtkDesktop is; start() and stop() from the test's main thread.
#ifndef ZORVANE_TESTS_E2E_PAGE_SHELL_H_
#define ZORVANE_TESTS_E2E_PAGE_SHELL_H_

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "shell/app_context.h"
#include "shell/gtk/gtk_desktop.h"
#include "util/json_read.h"
#include "util/result.h"

namespace zorvane::shell::gtk {

// The page's context from the embedded page, changed by `adjust_context` when given, and a
// desktop on it that leaves the single instance alone (test processes run side by side).
Status open_test_desktop(std::unique_ptr<AppContext>& context, std::unique_ptr<GtkDesktop>& desktop,
                         const std::function<void(AppContext&)>& adjust_context = {});

// The WebKit web processes this process started that still run.
std::vector<pid_t> web_processes();

class PageShell {
 public:
  // What a test adds to the bare desktop, each optional: a change of the page's context before
  // the desktop is built, the desktop once built (a dispatcher), and the start-up that the
  // event loop runs once it is ready.
  struct Hooks {
    std::function<void(AppContext&)> adjust_context;
    std::function<void(GtkDesktop&)> configure;
    std::function<Status(GtkDesktop&)> setup;
  };

  // Builds the desktop from the embedded page and waits until `main` shows it.
  static Result<std::unique_ptr<PageShell>> start(Hooks hooks = {});
  ~PageShell();
  PageShell(const PageShell&) = delete;
  PageShell& operator=(const PageShell&) = delete;

  GtkDesktop& desktop() { return *desktop_; }

  // Runs `body` as an async function in the page of `label`; answers its value as JSON.
  Result<json::Value> run(const std::string& label, const std::string& body,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Polls `body` until its value is true; false after `timeout`.
  bool wait_until(const std::string& label, const std::string& body,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  PageShell() = default;

  std::unique_ptr<AppContext> context_;
  std::unique_ptr<GtkDesktop> desktop_;
  std::thread loop_;
  std::promise<void> loop_done_;
  int exit_code_ = -1;
};

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_TESTS_E2E_PAGE_SHELL_H_
