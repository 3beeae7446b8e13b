#include "app/app_windows.h"

#include <string>

#include "app/app_icon.h"
#include "taskbar/taskbar_window.h"
#include "util/product_info.h"

namespace zorvane::app {

shell::WindowOptions main_window_options() {
  shell::WindowOptions o;
  o.label = std::string(kMainWindowLabel);
  o.url = "index.html";
  o.title = std::string(product::kName);
  o.width = 250;
  o.height = 270;
  o.min_width = 250;
  o.min_height = 270;
  o.center = true;
  o.resizable = false;
  o.maximizable = false;
  o.minimizable = false;
  o.transparent = true;
  o.decorations = false;
  o.shadow = false;
  o.always_on_top = true;
  o.skip_taskbar = true;
  return o;
}

shell::WindowOptions workspace_window_options(std::string_view view) {
  shell::WindowOptions o;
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
  // Opened and closed again and again while the widget's process lives on: that process would
  // keep much of what each closed page took (40 to 60 MB after 25 closes), a process of its own
  // gives all of it back.
  o.own_web_process = true;
  o.maximizable = false;
  return o;
}

Result<shell::AppContext> build_app_context(const shell::AssetTable& assets) {
  shell::AppContext ctx;
  ctx.product_name = std::string(product::kName);
  ctx.version = std::string(product::version());
  ctx.identifier = std::string(product::kIdentifier);
  ctx.program_name = "zorvane";
  ctx.main_window = main_window_options();
  ctx.permitted_windows = {std::string(kMainWindowLabel),
                           std::string(taskbar::kTaskbarMonitorLabel),
                           std::string(kWorkspaceLabel)};
  ctx.default_icon = default_window_icon();
  ctx.assets = &assets;
  return ctx;
}

Result<shell::AppContext> create_app_context(const shell::AssetTable& assets) {
  return shell::run_context_creation([&assets] { return build_app_context(assets); });
}

}  // namespace zorvane::app
