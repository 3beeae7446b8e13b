#include "shell/gtk/indicator_keeper.h"

#include <cassert>
#include <utility>

namespace zorvane::shell::gtk {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// The indicator is made again after 1, 2, 4 and 8 s; 16 s after the last it is given up.
constexpr guint kFirstCheckMs = 1000;
constexpr int kMostRemakes = 4;

}  // namespace

IndicatorKeeper::IndicatorKeeper(IndicatorLook look, GtkMenu* menu)
    : look_(std::move(look)), menu_(menu) {}

Result<std::unique_ptr<IndicatorKeeper>> IndicatorKeeper::start(IndicatorLook look, GtkMenu* menu) {
  std::unique_ptr<IndicatorKeeper> keeper(new IndicatorKeeper(std::move(look), menu));
  ZV_RETURN_IF_ERROR(keeper->make());
  keeper->watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                    &IndicatorKeeper::on_watcher_appeared,
                                    &IndicatorKeeper::on_watcher_vanished, keeper.get(), nullptr);
  return keeper;
}

IndicatorKeeper::~IndicatorKeeper() {
  // No handler of the watch runs after this returns.
  if (watch_ != 0) g_bus_unwatch_name(watch_);
  cancel_check();
  drop();
}

Status IndicatorKeeper::make() {
  AppIndicator* made = app_indicator_new(look_.id.c_str(), look_.icon_name.c_str(),
                                         APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (made == nullptr) return make_error("无法创建托盘图标");
  if (!look_.icon_theme_path.empty()) {
    app_indicator_set_icon_theme_path(made, look_.icon_theme_path.c_str());
  }
  app_indicator_set_title(made, look_.title.c_str());
  app_indicator_set_menu(made, menu_);
  app_indicator_set_status(made, APP_INDICATOR_STATUS_ACTIVE);
  indicator_ = made;
  return {};
}

// The indicator that lost the race keeps a reference its watch took and never gives back, and
// one still waiting for an answer of the bus holds itself; either way a last unref would leave
// its item and menu exported on the bus, in the way of the next indicator of the same id. So
// the indicator is disposed outright. Its dispose releases the menu's server without forgetting
// it, and a second dispose (the one the last unref runs) would release it again: the server is
// released through the property first, which forgets it.
void IndicatorKeeper::drop() {
  if (indicator_ == nullptr) return;
  g_object_set(indicator_, "dbus-menu-server", nullptr, nullptr);
  g_object_run_dispose(G_OBJECT(indicator_));
  g_object_unref(indicator_);
  indicator_ = nullptr;
}

bool IndicatorKeeper::connected() const {
  if (indicator_ == nullptr) return false;
  gboolean connected = FALSE;
  g_object_get(indicator_, "connected", &connected, nullptr);
  return connected;
}

void IndicatorKeeper::schedule_check() {
  if (check_ != 0) return;
  const guint delay = kFirstCheckMs << remakes_;
  check_ = g_timeout_add(
      delay,
      [](gpointer self) -> gboolean {
        auto* keeper = static_cast<IndicatorKeeper*>(self);
        keeper->check_ = 0;
        keeper->check();
        return G_SOURCE_REMOVE;
      },
      this);
}

void IndicatorKeeper::cancel_check() {
  if (check_ == 0) return;
  g_source_remove(check_);
  check_ = 0;
}

void IndicatorKeeper::check() {
  if (!watcher_present_ || connected()) return;
  if (remakes_ == kMostRemakes) {
    g_warning("The tray icon was made %d times, and the tray host (%s) has not taken it",
              remakes_ + 1, kWatcherName);
    return;
  }
  drop();
  ++remakes_;
  assert(remakes_ <= kMostRemakes);
  if (Status made = make(); !made.ok()) {
    g_warning("The tray icon could not be made again: %s", made.error().message.c_str());
    return;
  }
  schedule_check();
}

void IndicatorKeeper::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*,
                                          gpointer self) {
  auto* keeper = static_cast<IndicatorKeeper*>(self);
  keeper->watcher_present_ = true;
  keeper->schedule_check();
}

void IndicatorKeeper::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* keeper = static_cast<IndicatorKeeper*>(self);
  keeper->watcher_present_ = false;
  keeper->cancel_check();
}

}  // namespace zorvane::shell::gtk
