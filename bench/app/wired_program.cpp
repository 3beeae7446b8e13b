/*
 * Builds a bench's program: a fresh folder under /tmp becomes the home, the environment is pointed
 * at it, a test desktop is opened, and an Application is wired to that desktop with a headless
 * tray and silent sound and autostart services. The desktop hands its calls to the application
 * through a Dispatcher. run() drives the desktop loop with the application's setup. The page
 * helpers evaluate script through a test peer that create() makes once the desktop exists, and
 * finish_first_run() chains them.
 */
#include "bench/app/wired_program.h"

#include <stdlib.h>

#include <chrono>

#include "app/app_windows.h"
#include "app/dispatcher.h"
#include "app/services.h"
#include "app/startup.h"
#include "e2e/page_shell.h"
#include "platform/x11/x11_session.h"
#include "shell/embedded_assets.h"
#include "testing/testing.h"

namespace zorvane::bench {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::unique_ptr<WiredProgram> WiredProgram::create(
    const std::string& name, const std::function<void(shell::AppContext&)>& adjust) {
  std::string folder = "/tmp/zorvane-" + name + "-bench-XXXXXX";
  // mkdtemp fills in the six X's of the string in place; on null no folder exists and create gives
  // null.
  if (mkdtemp(folder.data()) == nullptr) return nullptr;
  std::unique_ptr<WiredProgram> program(new WiredProgram());
  program->home_ = folder;
  const fs::path& home = program->home_;
  fs::create_directories(program->codex_home() / "sessions");
  // Overwriting these before the desktop and services open keeps every file they touch inside the
  // private home.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("CODEX_HOME", program->codex_home().c_str(), 1);
  setenv("CODEX_CLI_PATH", (home / "no-codex").c_str(), 1);

  if (!shell::gtk::open_test_desktop(program->context_, program->desktop_, adjust).ok()) {
    return nullptr;
  }
  program->peer_ = std::make_unique<shell::gtk::GtkDesktopTestPeer>(*program->desktop_);

  // The no-op deleter lets the application share the desktop without owning it; application_ is
  // declared after desktop_, so it is destroyed first.
  std::shared_ptr<shell::Desktop> handle(program->desktop_.get(), [](shell::Desktop*) {});
  app::Services services = app::default_services(platform::x11::open_x11_session);
  services.build_tray = shell::HeadlessTray::factory(&program->tray_);
  services.play_sound = [](std::string_view) { return Status(); };
  services.sync_autostart = [](bool) { return Status(); };
  program->application_ =
      std::make_shared<app::Application>(handle, program->runtime_, std::move(services));
  program->desktop_->set_dispatcher(std::make_shared<app::Dispatcher>(program->application_));
  return program;
}

int WiredProgram::run() {
  return desktop_->run([this](shell::gtk::GtkDesktop&) { return app::setup_app(*application_); });
}

std::string WiredProgram::js(const std::string& label, const std::string& body) {
  // A timeout after 20 seconds or any failure gives "null", the same text as a page value of null.
  Result<std::string> r = peer_->evaluate(label, body, 20s);
  return r.ok() ? r.value() : std::string("null");
}

bool WiredProgram::wait_js(const std::string& label, const std::string& body) {
  // The window is checked first so the script is never run before the page exists; polled every
  // 100 ms.
  return testing::eventually(
      [&] { return desktop_->get_window(label) && js(label, body) == "true"; }, 60s, 100ms);
}

bool WiredProgram::finish_first_run() {
  if (!wait_js("main", "return !!window.__ZORVANE__ && !!document.querySelector('#root > *');")) {
    return false;
  }
  // The import's answer is ignored; only the compact shell appearing counts as success.
  js("main",
     "await window.__ZORVANE__.invoke('initialize_history', "
     "{ scope: 'all', includeTitles: true }); return null;");
  return wait_js("main", "return !!document.querySelector('.compact-shell');");
}

}  // namespace zorvane::bench
