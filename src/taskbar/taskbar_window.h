// The strip's window `taskbar-monitor`. Pure function; thread-safe.
#ifndef ZORVANE_TASKBAR_TASKBAR_WINDOW_H_
#define ZORVANE_TASKBAR_TASKBAR_WINDOW_H_

#include <string_view>

#include "shell/desktop.h"

namespace zorvane::taskbar {

inline constexpr std::string_view kTaskbarMonitorLabel = "taskbar-monitor";

// 76 x 36, fixed, frameless, transparent, always on top, not in the taskbar, neither shown nor
// focused at creation, never focusable, a utility window that outlives a close request; the
// page "index.html?view=taskbar-monitor".
shell::WindowOptions taskbar_monitor_window_options();

}  // namespace zorvane::taskbar

#endif  // ZORVANE_TASKBAR_TASKBAR_WINDOW_H_
