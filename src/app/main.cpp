// zorvane: the desktop program. Builds the application context on its own 8 MiB thread, then
// hands the process's first thread to the desktop's event loop with the window `main`.
#include <cstdio>
#include <cstdlib>

#include "shell/app_context.h"
#include "shell/embedded_assets.h"
#include "shell/gtk/gtk_desktop.h"

namespace {

int run() {
  using namespace zorvane;
  Result<shell::AppContext> context = shell::run_context_creation(shell::embedded_assets());
  if (!context.ok()) {
    std::fprintf(stderr, "the generated context failed during creation: %s\n",
                 context.error().message.c_str());
    return 101;
  }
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
  // A second start of the program shows and focuses the first one's main window.
  shell.set_second_start_handler([&shell] {
    if (auto main = shell.get_window(shell::kMainWindowLabel)) {
      (void)main->show();
      (void)main->set_focus();
    }
  });
  return shell.run([](shell::gtk::GtkDesktop&) { return Status(); });
}

}  // namespace

int main() { return run(); }
