// The pieces the commands and start-up call outside the ledger, ingestion and pricing: the
// live quota query, the tray backend, the taskbar strip (window sync, position constraint,
// keeper), the desktop-layer keeper, the sound effects, the start-at-logon entry and the
// update installation. `default_services()` gives the program's own; tests replace members.
//
// Thread-safe: every member may be called from any thread (the keepers are thread bodies that
// never return); the struct is copied into the Application at start.
#ifndef ZORVANE_APP_SERVICES_H_
#define ZORVANE_APP_SERVICES_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "app/desktop_layer_keeper.h"
#include "db/database.h"
#include "platform/x11/desktop_session.h"
#include "records/settings.h"
#include "records/usage_snapshot.h"
#include "shell/desktop.h"
#include "shell/tray.h"
#include "util/result.h"

namespace zorvane::app {

struct Services {
  std::function<Result<records::UsageSnapshot>()> query_live_rate_limits;
  shell::TrayFactory build_tray;
  // Brings the `taskbar-monitor` window in line with the settings.
  std::function<Status(shell::Desktop&, const records::AppSettings&)> sync_taskbar_monitor_window;
  // The position to keep for a dragged taskbar strip.
  std::function<Result<records::MonitorPosition>(shell::Desktop&, int32_t x, int32_t y)>
      constrain_monitor_position;
  // Thread bodies that never return; null: not started. `database` and `flag` live as long as
  // the process.
  std::function<void(std::shared_ptr<shell::Desktop>, const db::Database& database)>
      run_taskbar_monitor_keeper;
  std::function<void(std::shared_ptr<shell::Desktop>, std::shared_ptr<const WindowLayerFlag> flag)>
      run_desktop_widget_keeper;
  std::function<Status(std::string_view effect)> play_sound;
  // The start-at-logon facility; null: not registered (sync_autostart then fails).
  std::function<Status(bool enabled)> sync_autostart;
  // Checks the downloaded installer, starts the update helper and asks `desktop` to exit.
  std::function<Status(std::string_view version, shell::Desktop& desktop)> install_update;
};

// The program's own services. `open_session` opens a window-system connection for the keepers
// and the taskbar placement (none: no taskbar is known and the desktop is never foreground);
// the tray is a HeadlessTray unless the caller sets the desktop's backend.
Services default_services(platform::x11::DesktopSessionOpener open_session = {});

}  // namespace zorvane::app

#endif  // ZORVANE_APP_SERVICES_H_
