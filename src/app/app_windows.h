// The program's windows and what the desktop is told of the program: the widget `main`, the
// `workspace` with its view word, the context the desktop is built from (identity, window
// `main`, the windows whose pages may call the framework operations, icon, page files). The
// strip `taskbar-monitor` is the taskbar module's (taskbar/taskbar_window.h).
// Pure functions; thread-safe.
#ifndef ZORVANE_APP_APP_WINDOWS_H_
#define ZORVANE_APP_APP_WINDOWS_H_

#include <string_view>

#include "shell/app_context.h"
#include "shell/assets.h"
#include "shell/desktop.h"
#include "util/result.h"

namespace zorvane::app {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kWorkspaceLabel = "workspace";

// 250 x 270, fixed, centred, frameless without a shadow, transparent, always on top, not in
// the taskbar; the page "index.html".
shell::WindowOptions main_window_options();
// 1280 x 815 (at least 760 x 560), centred, frameless with a shadow, resizable, not
// maximizable, in the taskbar; the page "index.html?view=" + `view`.
shell::WindowOptions workspace_window_options(std::string_view view);

// The context of this program; `assets` must outlive it. The windows `main`, `taskbar-monitor`
// and `workspace` are the ones whose pages may call the framework operations.
Result<shell::AppContext> build_app_context(const shell::AssetTable& assets);
// build_app_context() on a thread with an 8 MiB stack (shell::run_context_creation()).
Result<shell::AppContext> create_app_context(const shell::AssetTable& assets);

}  // namespace zorvane::app

#endif  // ZORVANE_APP_APP_WINDOWS_H_
