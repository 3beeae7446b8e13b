// The options of the two windows the program builds in code (the window `main` comes from the
// application context): `workspace` with its view word, and the hidden `taskbar-monitor`.
// Pure functions; thread-safe.
#ifndef ZORVANE_SHELL_WINDOW_PRESETS_H_
#define ZORVANE_SHELL_WINDOW_PRESETS_H_

#include <string_view>

#include "shell/desktop.h"

namespace zorvane::shell {

inline constexpr std::string_view kWorkspaceLabel = "workspace";
inline constexpr std::string_view kTaskbarMonitorLabel = "taskbar-monitor";

// 1280 x 815 (at least 760 x 560), centred, frameless with a shadow, resizable, not
// maximizable, in the taskbar; the page "index.html?view=" + `view`.
WindowOptions workspace_window_options(std::string_view view);
// 76 x 36, fixed, frameless, transparent, always on top, not in the taskbar, neither shown nor
// focused at creation; the page "index.html?view=taskbar-monitor".
WindowOptions taskbar_monitor_window_options();

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_WINDOW_PRESETS_H_
