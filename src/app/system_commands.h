// The commands that reach outside the ledger: `play_sound`, `sync_autostart`,
// `refresh_pricing` and the three update commands. Each passes its service's answer on
// unchanged.
//
// Thread-safe.
#ifndef ZORVANE_APP_SYSTEM_COMMANDS_H_
#define ZORVANE_APP_SYSTEM_COMMANDS_H_

#include <string>

#include "app/app_state.h"
#include "app/application.h"
#include "updater/download.h"
#include "util/result.h"

namespace zorvane::app {

Status play_sound(const std::string& effect, Application& app);
// REQUIRES: the start-at-logon facility is registered (the dispatcher checks).
Status sync_autostart(bool enabled, Application& app);
Status refresh_pricing(Application& app, AppState& state);
Result<updater::UpdateCheckResult> check_for_update();
Result<updater::DownloadResult> download_update(const std::string& version);
Status install_update(const std::string& version, Application& app);

}  // namespace zorvane::app

#endif  // ZORVANE_APP_SYSTEM_COMMANDS_H_
