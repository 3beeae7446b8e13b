// The real desktop for tests that run page code in WebKitGTK: one GtkDesktop per test process
// (under with-display.sh), its event loop on a thread of its own, the window `main` showing our
// page, and helpers that run scripts in a page and read their JSON answers.
//
// Thread-safe as GtkDesktop is; start() and stop() from the test's main thread.
#ifndef ZORVANE_TESTS_E2E_PAGE_SHELL_H_
#define ZORVANE_TESTS_E2E_PAGE_SHELL_H_

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "shell/app_context.h"
#include "shell/gtk/gtk_desktop.h"
#include "util/json_read.h"
#include "util/result.h"

namespace zorvane::shell::gtk {

class PageShell {
 public:
  // Builds the desktop from the embedded page and waits until `main` shows it.
  static Result<std::unique_ptr<PageShell>> start();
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
