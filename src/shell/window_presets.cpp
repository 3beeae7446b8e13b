#include "shell/window_presets.h"

#include <string>

#include "util/product_info.h"

namespace zorvane::shell {

WindowOptions workspace_window_options(std::string_view view) {
  WindowOptions o;
  o.label = std::string(kWorkspaceLabel);
  o.url = "index.html?view=" + std::string(view);
  o.title = std::string(product::kName);
  o.width = 1280;
  o.height = 815;
  o.min_width = 760;
  o.min_height = 560;
  o.center = true;
  o.decorations = false;
  o.shadow = true;
  o.resizable = true;
  o.minimizable = true;
  o.maximizable = false;
  return o;
}

WindowOptions taskbar_monitor_window_options() {
  WindowOptions o;
  o.label = std::string(kTaskbarMonitorLabel);
  o.url = "index.html?view=taskbar-monitor";
  o.title = "任务栏监视器";
  o.width = 76;
  o.height = 36;
  o.resizable = false;
  o.minimizable = false;
  o.maximizable = false;
  o.decorations = false;
  o.shadow = false;
  o.transparent = true;
  o.always_on_top = true;
  o.skip_taskbar = true;
  o.visible = false;
  o.focused = false;
  // Nothing could bring the strip back before a restart once it was closed.
  o.keep_on_close_request = true;
  // The strip is never given the focus: clicking it leaves the active window active.
  o.focusable = false;
  o.type = WindowType::kUtility;
  return o;
}

}  // namespace zorvane::shell
