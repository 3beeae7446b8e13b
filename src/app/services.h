// The pieces the commands and start-up call outside the core modules they link directly: the
// live quota query, the tray's backend, the taskbar monitor's window sync and position
// constraint with its keeper, the desktop-layer keeper, the sound effects, the start-at-logon
// entry and the update installation. `default_services()` gives the program's own; tests
// replace single members.
//
// Thread-safe: every member may be called from any thread; each is a value copied into the
// Application at start.
#ifndef ZORVANE_APP_SERVICES_H_
#define ZORVANE_APP_SERVICES_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "app/tray_model.h"
#include "records/settings.h"
#include "records/usage_snapshot.h"
#include "shell/desktop.h"
#include "util/result.h"

namespace zorvane::app {

struct Services {
  std::function<Result<records::UsageSnapshot>()> query_live_rate_limits;
  TrayBuilder build_tray;
  // Brings the `taskbar-monitor` window in line with the settings.
  std::function<Status(shell::Desktop&, const records::AppSettings&)> sync_taskbar_monitor_window;
  // The position to keep for a dragged taskbar monitor.
  std::function<Result<records::MonitorPosition>(shell::Desktop&, int32_t x, int32_t y)>
      constrain_monitor_position;
  // Thread bodies that never return; null: not started.
  std::function<void(std::shared_ptr<shell::Desktop>)> run_taskbar_monitor_keeper;
  std::function<void(std::shared_ptr<shell::Desktop>, std::shared_ptr<std::atomic<bool>>)>
      run_desktop_widget_keeper;
  std::function<Status(std::string_view effect)> play_sound;
  // The start-at-logon facility; null: not registered (sync_autostart then fails).
  std::function<Status(bool enabled)> sync_autostart;
  // Checks the downloaded installer, starts the update helper and asks `desktop` to exit.
  std::function<Status(std::string_view version, shell::Desktop& desktop)> install_update;
};

// The program's own services (a headless tray: main.cpp sets the desktop's tray backend).
Services default_services();

}  // namespace zorvane::app

#endif  // ZORVANE_APP_SERVICES_H_
