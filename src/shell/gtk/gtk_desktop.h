// The real desktop: GTK 3 windows (X11 backend) each holding one WebKitGTK 4.1 view of our
// embedded page, a GtkApplication on the session bus for the single instance, the page bridge
// (one script message handler with reply per view) and the page scheme.
//
// Thread-safe as a Desktop: every Desktop and Window call may come from any thread and hops
// to the UI thread (the thread inside run()). Page calls are handed to the shell's call
// workers, never run on the UI thread. create() and run() must be called on the same thread.
#ifndef ZORVANE_SHELL_GTK_GTK_DESKTOP_H_
#define ZORVANE_SHELL_GTK_GTK_DESKTOP_H_

#include <functional>
#include <memory>
#include <string>

#include "shell/app_context.h"
#include "shell/desktop.h"
#include "shell/reply.h"

namespace zorvane::shell::gtk {

struct GtkDesktopOptions {
  // Register on the session bus as the application id; a second start hands over.
  bool single_instance = true;
  // All views share one web process (related views) instead of one process per view.
  bool shared_web_process = true;
  size_t call_threads = 4;
  // Developer tools and the engine's context menu (debug builds only).
  bool developer_tools = false;
  // Draw pages with the GPU (GL); off: the engine draws on the CPU.
  bool gpu_compositing = false;
};

class GtkDesktop : public Desktop {
 public:
  // Prepares the toolkit (X11 backend) and the application. `context` must outlive the desktop.
  static Result<std::unique_ptr<GtkDesktop>> create(const AppContext& context,
                                                    GtkDesktopOptions options);
  ~GtkDesktop() override;
  GtkDesktop(const GtkDesktop&) = delete;
  GtkDesktop& operator=(const GtkDesktop&) = delete;

  // Runs the event loop on this thread until exit(). The first instance builds the window
  // `main` from the context and then calls `on_ready` once on the UI thread (an error ends the
  // program with it: written to stderr, exit status 1). A second start of the program hands
  // over to the first one, whose second-start handler runs, and returns 0 at once.
  int run(std::function<Status(GtkDesktop&)> on_ready);

  // Where page commands go; until one is set every command is "Command {} not found".
  void set_dispatcher(std::shared_ptr<CommandDispatcher> dispatcher);
  // Runs on the UI thread of the first instance when the program is started again.
  void set_second_start_handler(std::function<void()> handler);

  void emit(std::string_view name, std::string_view payload_json) override;
  std::shared_ptr<Window> get_window(std::string_view label) override;
  Result<std::shared_ptr<Window>> create_window(const WindowOptions& options) override;
  std::vector<std::string> window_labels() override;
  void run_on_ui_thread(std::function<void()> task) override;
  void exit(int code) override;

  struct Impl;

 private:
  explicit GtkDesktop(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_GTK_DESKTOP_H_
