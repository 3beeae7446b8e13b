/*
 * Thin command wrappers: each forwards to the Application's services, the price refresh or the
 * updater. Each uses only the pieces it is handed, such as the Application, the state or the
 * version.
 */
#include "app/system_commands.h"

#include "net/endpoints.h"
#include "refresh/price_refresh.h"

namespace zorvane::app {

Status play_sound(const std::string& effect, Application& app) {
  return app.services().play_sound(effect);
}

// The service is called directly, relying on the dispatcher's check described in the header.
Status sync_autostart(bool enabled, Application& app) {
  return app.services().sync_autostart(enabled);
}

Status refresh_pricing(Application& app, AppState& state) {
  return refresh::refresh_pricing(state.database.pricing, app.desktop());
}

// Checks against the endpoint that net::update_service() gives.
Result<updater::UpdateCheckResult> check_for_update() {
  return updater::check_for_update(net::update_service());
}

Result<updater::DownloadResult> download_update(const std::string& version) {
  return updater::download_update(version);
}

Status install_update(const std::string& version, Application& app) {
  return app.services().install_update(version, app.desktop());
}

}  // namespace zorvane::app
