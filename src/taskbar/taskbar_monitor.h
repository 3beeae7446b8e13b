// The taskbar strip's window `taskbar-monitor`: created, placed on the taskbar band and
// destroyed as the settings say (sync_taskbar_monitor_window), protected once after its first
// placement and then shown, its dragged positions constrained (constrain_monitor_position),
// and the keeper thread that looks after it four times a second.
//
// Thread-safe: every function may run on any thread but the desktop's UI thread (window calls
// wait for it); placements from several threads may overlap, and the last one written wins.
#ifndef ZORVANE_TASKBAR_TASKBAR_MONITOR_H_
#define ZORVANE_TASKBAR_TASKBAR_MONITOR_H_

#include <cstdint>
#include <memory>
#include <stop_token>

#include "db/database.h"
#include "platform/x11/desktop_session.h"
#include "records/settings.h"
#include "shell/desktop.h"
#include "taskbar/taskbar_settings_source.h"
#include "util/result.h"

namespace zorvane::taskbar {

// What the taskbar strip works through. `desktop` and `settings_source` are borrowed and
// must outlive every call and the keeper thread. `open_session` opens a window-system
// connection for the calling thread; without one (empty, or answering null) no taskbar is
// known, so the fallback band is used, and the keeper checks only what the desktop tells.
struct TaskbarHost {
  shell::Desktop* desktop = nullptr;
  platform::x11::DesktopSessionOpener open_session;
  const TaskbarSettingsSource* settings_source = &no_taskbar_settings();
};

// Creates, re-places or destroys the window as `taskbarMonitorEnabled` says. A new window is
// built hidden, moved to the saved position, placed, and then handed to the UI thread to be
// protected and shown; success is answered once that is queued (the protection reports its
// own failure as "monitor-window-error"). REQUIRES: host.desktop
Status sync_taskbar_monitor_window(const TaskbarHost& host, const records::AppSettings& settings);

// Sizes and places `window` on its screen's taskbar band and stores its drag constraint.
// Emits "monitor-orientation" (false) on the first placement or when the size changed.
Status place_taskbar_monitor(const TaskbarHost& host, shell::Window& window,
                             const records::AppSettings& settings, bool first_placement);

// The position a dragged strip may take: (x, y) unchanged without the strip's window; else x
// clamped into the window's drag range and the range's fixed y. Moves nothing.
Result<records::MonitorPosition> constrain_monitor_position(shell::Desktop& desktop, int32_t x,
                                                            int32_t y);

// The keeper thread's body: within 250 ms shows the window again when it is hidden or
// iconified (never activating it), asks for keep-above again when the window manager dropped
// it or a panel overlapping it is stacked above it, and every two seconds re-places it from
// the settings stored in `database` (failures dropped). Returns when `stop` is requested.
// `database` is borrowed for the thread's life. With a session that tells of changes, the
// window system's reports start the passes: at rest nothing is asked, and the placement is
// left out while neither the settings nor anything on the screen changed.
void run_taskbar_monitor_keeper(const TaskbarHost& host, const db::Database& database,
                                std::stop_token stop);

}  // namespace zorvane::taskbar

#endif  // ZORVANE_TASKBAR_TASKBAR_MONITOR_H_
