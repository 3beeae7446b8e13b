/*
 * Opens, re-targets or closes the single window found under kWorkspaceLabel. open_workspace holds
 * the application's workspace mutex from the look-up through the create. Two concurrent opens
 * therefore cannot both find no window and both create one.
 */
#include "app/workspace_commands.h"

#include <memory>
#include <mutex>

#include "app/app_windows.h"
#include "util/json_write.h"

namespace zorvane::app {

std::string_view workspace_view_word(std::string_view view) {
  // Any other text, the empty one included, maps to "ledger".
  return view == "settings" ? "settings" : "ledger";
}

Status open_workspace(const std::string& view, Application& app) {
  const std::string_view word = workspace_view_word(view);
  shell::Desktop& desktop = app.desktop();
  std::lock_guard<std::mutex> one_window(app.workspace_mutex());
  std::shared_ptr<shell::Window> window = desktop.get_window(kWorkspaceLabel);
  // A new window gets its view through its options. No navigate event is sent, and success returns
  // as soon as the window is made.
  if (window == nullptr) {
    Result<std::shared_ptr<shell::Window>> made =
        desktop.create_window(workspace_window_options(word));
    if (!made.ok()) return std::move(made).error();
    return {};
  }
  std::string payload;
  // The word is written as a JSON string, for example "settings" with its quotes.
  json::append_string(payload, word);
  desktop.emit(kNavigateWorkspaceEvent, payload);
  // The event is emitted first. The three window steps then run in order and stop at the first
  // failure.
  ZV_RETURN_IF_ERROR(window->unminimize());
  ZV_RETURN_IF_ERROR(window->show());
  return window->set_focus();
}

Status close_workspace(Application& app) {
  std::shared_ptr<shell::Window> window = app.desktop().get_window(kWorkspaceLabel);
  // When there is no workspace window, closing succeeds and does nothing.
  if (window == nullptr) return {};
  return window->destroy();
}

}  // namespace zorvane::app
