#include "app/services.h"

#include "monitor/rate_limit_query.h"
#include "shell/window_presets.h"
#include "util/text.h"

namespace zorvane::app {

namespace {

// Until the taskbar monitor's own placement lands: switched off, an open monitor window is
// destroyed; switched on, nothing is created or moved.
Status sync_taskbar_monitor_window(shell::Desktop& desktop, const records::AppSettings& settings) {
  if (settings.taskbar_monitor_enabled) return {};
  std::shared_ptr<shell::Window> window = desktop.get_window(shell::kTaskbarMonitorLabel);
  if (window == nullptr) return {};
  return window->destroy();
}

// Without a placed monitor window no drag range is ever recorded.
Result<records::MonitorPosition> constrain_monitor_position(shell::Desktop& desktop, int32_t x,
                                                            int32_t y) {
  if (desktop.get_window(shell::kTaskbarMonitorLabel) == nullptr) {
    return records::MonitorPosition{x, y};
  }
  return make_error("任务栏监视器位置约束尚未初始化");
}

// Until the sound effects land: the 30 names are known, nothing is played.
Status play_sound(std::string_view effect) {
  static constexpr std::string_view kBaseNames[] = {
      "task-start",         "task-aborted", "receipt-ready", "settings-saved", "import-cancelled",
      "notification-error", "paper-tear",   "page-open",     "page-close",     "print-start"};
  std::string_view base = effect;
  for (std::string_view prefix : {"modern-", "liquid-"}) {
    if (base.substr(0, prefix.size()) == prefix) {
      base.remove_prefix(prefix.size());
      break;
    }
  }
  for (std::string_view name : kBaseNames) {
    if (name == base) return {};
  }
  return make_error(text::format("未知音效：{}", {effect}));
}

Status install_update(std::string_view, shell::Desktop&) {
  return make_error("install_update is not available in this build");
}

}  // namespace

Services default_services() {
  Services s;
  s.query_live_rate_limits = [] { return monitor::query_live_rate_limits(); };
  s.build_tray = headless_tray_builder();
  s.sync_taskbar_monitor_window = sync_taskbar_monitor_window;
  s.constrain_monitor_position = constrain_monitor_position;
  s.play_sound = play_sound;
  s.install_update = install_update;
  return s;
}

}  // namespace zorvane::app
