#include "taskbar/taskbar_window.h"

#include <string>

namespace zorvane::taskbar {

shell::WindowOptions taskbar_monitor_window_options() {
  shell::WindowOptions o;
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
  o.type = shell::WindowType::kUtility;
  return o;
}

}  // namespace zorvane::taskbar
