/*
 * Default bodies for a desktop without windows: lookups find nothing, window creation and the
 * optional window features fail with text naming the label, and exit() does nothing.
 */
#include "shell/desktop.h"

#include <thread>

namespace zorvane::shell {

Error window_gone_error(std::string_view label) {
  return make_error("window \"" + std::string(label) + "\" no longer exists");
}

Status Window::set_move_limits(std::optional<MoveLimits>) {
  return make_error("window \"" + label() + "\" cannot limit its moves");
}

Status Window::keep_shown() {
  return make_error("window \"" + label() + "\" cannot be kept shown");
}

Status Window::show_without_focus() {
  return make_error("window \"" + label() + "\" cannot be shown without the focus");
}

std::shared_ptr<Window> Desktop::get_window(std::string_view) { return nullptr; }

Result<std::shared_ptr<Window>> Desktop::create_window(const WindowOptions& options) {
  return make_error("this desktop has no windows (window `" + options.label + "`)");
}

std::vector<std::string> Desktop::window_labels() { return {}; }

void Desktop::run_on_ui_thread(std::function<void()> task) {
  // The detached thread lets this call return at once, so the task runs later, but not on a UI
  // thread.
  std::thread(std::move(task)).detach();
}

void Desktop::exit(int) {}

}  // namespace zorvane::shell
