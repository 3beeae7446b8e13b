// The program for the benches that use its windows: the application wired as the program wires
// it (keepers, sampler, strip, live watcher) on the real desktop, in a private home made for the
// run (an empty Codex home, no Codex CLI, no sounds), with a headless tray the bench chooses from.
//
// create() and run() on the main thread; the page helpers from another thread while run() runs.
// The home stays until the bench removes it; the benches end with _Exit, as the program does.
#ifndef ZORVANE_BENCH_APP_WIRED_PROGRAM_H_
#define ZORVANE_BENCH_APP_WIRED_PROGRAM_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/application.h"
#include "shell/app_context.h"
#include "shell/gtk/gtk_desktop.h"
#include "shell/gtk/test_peer.h"
#include "shell/headless_tray.h"
#include "util/runtime.h"

namespace zorvane::bench {

class WiredProgram {
 public:
  // Makes the home (`name` in its folder's name) and points the environment at it; `adjust`
  // changes the context before the desktop is built. Null when the home or the desktop cannot be
  // made.
  static std::unique_ptr<WiredProgram> create(
      const std::string& name, const std::function<void(shell::AppContext&)>& adjust = {});
  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path codex_home() const { return home_ / "codex"; }
  shell::gtk::GtkDesktop& desktop() { return *desktop_; }
  // Null until the application has built it.
  shell::HeadlessTray* tray() { return tray_.get(); }

  // Runs the desktop and the application's start-up until exit(); answers the exit code.
  int run();

  // Runs `body` as an async function in the page of `label`: the JSON text of its value, "null"
  // when it fails.
  std::string js(const std::string& label, const std::string& body);
  // Polls `body` in the page of `label` until it answers true; false after a minute.
  bool wait_js(const std::string& label, const std::string& body);
  // Waits for the widget, imports the (empty) history as the first-run screen does and waits
  // for the widget's own screen; false when a step does not come.
  bool finish_first_run();

 private:
  WiredProgram() = default;

  std::filesystem::path home_;
  std::unique_ptr<shell::AppContext> context_;
  std::unique_ptr<shell::gtk::GtkDesktop> desktop_;
  std::unique_ptr<shell::gtk::GtkDesktopTestPeer> peer_;
  Runtime runtime_;
  std::shared_ptr<shell::HeadlessTray> tray_;
  std::shared_ptr<app::Application> application_;
};

}  // namespace zorvane::bench

#endif  // ZORVANE_BENCH_APP_WIRED_PROGRAM_H_
