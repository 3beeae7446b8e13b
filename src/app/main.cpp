// zorvane: the desktop program. Builds the application context on its own 8 MiB thread, hands
// the page commands to the application's dispatcher and the process's first thread to the GTK
// desktop, whose event loop runs start-up once it is ready. Every way out ends the children the
// program started, and a start that fails says why in a message window as well as on stderr.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/app_windows.h"
#include "app/application.h"
#include "app/dispatcher.h"
#include "app/program_exit.h"
#include "app/services.h"
#include "app/startup.h"
#include "platform/process/child_process.h"
#include "platform/x11/x11_session.h"
#include "shell/embedded_assets.h"
#include "shell/gtk/gtk_desktop.h"
#include "shell/gtk/tray_indicator.h"
#include "util/runtime.h"

namespace {

int run() {
  using namespace zorvane;
  Result<shell::AppContext> context = app::create_app_context(shell::embedded_assets());
  if (!context.ok()) {
    std::fprintf(stderr, "the generated context failed during creation: %s\n",
                 context.error().message.c_str());
    return 101;
  }
  // Nothing could bring the widget back once closed, so the window manager's close is refused.
  context->main_window.keep_on_close_request = true;
  shell::gtk::GtkDesktopOptions options;
#ifdef ZORVANE_DEVELOPER_TOOLS
  options.developer_tools = true;
#endif
  Result<std::unique_ptr<shell::gtk::GtkDesktop>> desktop =
      shell::gtk::GtkDesktop::create(*context, options);
  if (!desktop.ok()) {
    std::fprintf(stderr, "Zorvane failed to start: %s\n", desktop.error().message.c_str());
    return 1;
  }
  shell::gtk::GtkDesktop& shell = **desktop;
  // The desktop lives until the process ends; the application only borrows it.
  std::shared_ptr<shell::Desktop> handle(&shell, [](shell::Desktop*) {});

  Runtime runtime;
  app::Services services = app::default_services(platform::x11::open_x11_session);
  services.build_tray = shell::gtk::indicator_tray_factory(*context);
  auto application = std::make_shared<app::Application>(handle, runtime, std::move(services));
  shell.set_dispatcher(std::make_shared<app::Dispatcher>(application));
  // A second start of the program shows and focuses the first one's main window.
  shell.set_second_start_handler([&shell] {
    if (auto main = shell.get_window(app::kMainWindowLabel)) {
      (void)main->show();
      (void)main->set_focus();
    }
  });
  std::optional<std::string> start_failure;
  const int status = shell.run([&application, &start_failure](shell::gtk::GtkDesktop&) {
    // The toolkit has its display open by now.
    app::end_children_when_display_is_lost();
    Status started = app::setup_app(*application);
    if (!started.ok()) start_failure = started.error().message;
    return started;
  });
  // A quota query may still wait for an app server that never answers; the tray's quit, a
  // polite kill and the session bus gone (which raises SIGTERM) all come out here.
  platform::end_child_groups();
  if (start_failure) app::show_start_failure(*start_failure);
  // The sampler, keepers and watcher never end and are never joined: leave without running
  // destructors under their feet (every ledger write is already committed).
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace

int main() { return run(); }
