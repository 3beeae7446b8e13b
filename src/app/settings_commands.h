// The settings commands: `save_settings` (store the page's record, keeping the stored taskbar
// strip position; apply it to the sampler, the desktop-layer flag and the taskbar strip's
// window) and `save_monitor_position` (store a dragged strip's constrained position). Both
// announce the stored record with "settings-updated".
//
// Thread-safe: each holds AppState's settings_writers lock from its read to its write, so a
// position saved while a save_settings runs is never lost.
#ifndef ZORVANE_APP_SETTINGS_COMMANDS_H_
#define ZORVANE_APP_SETTINGS_COMMANDS_H_

#include <cstdint>

#include "app/app_state.h"
#include "app/application.h"
#include "records/page_events.h"
#include "records/settings.h"
#include "util/result.h"

namespace zorvane::app {

Status save_settings(records::AppSettings settings, Application& app, AppState& state);
Status save_monitor_position(int32_t x, int32_t y, Application& app, AppState& state);

}  // namespace zorvane::app

#endif  // ZORVANE_APP_SETTINGS_COMMANDS_H_
