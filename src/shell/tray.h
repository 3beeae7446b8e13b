// The tray indicator: an icon with a tooltip and one menu of plain items, each known by its id.
// The program builds it once and later changes an item's text or whether it can be chosen;
// choosing an item calls the activation callback with its id.
//
// Backends: shell/gtk/tray_indicator.h (a StatusNotifierItem with a D-Bus menu) for the real
// program, HeadlessTray (shell/headless_tray.h) for tests and the headless desktop. Where no tray
// host runs, creating the indicator still succeeds; it is simply not shown until a host appears.
//
// Thread-safe: every member of Tray may be called from any thread. The activation callback runs
// on the backend's UI thread (HeadlessTray: the thread that calls activate()); it must not block.
#ifndef ZORVANE_SHELL_TRAY_H_
#define ZORVANE_SHELL_TRAY_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zorvane::shell {

struct TrayItem {
  // Unique among the menu's items; empty for a separator.
  std::string id;
  std::string text;
  bool enabled = true;
  bool separator = false;

  static TrayItem make_separator() { return TrayItem{"", "", false, true}; }
};

struct TrayOptions {
  // Names the indicator on the bus ("zorvane"); letters, digits, '-' and '_'.
  std::string id = "zorvane";
  std::string tooltip;
  // A PNG image for the icon; none leaves the icon without an image.
  std::optional<std::string> icon_png;
  std::vector<TrayItem> items;
  // Called with the id of the chosen item. Disabled items and separators never call it.
  std::function<void(std::string_view id)> on_activate;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // Fail with the text "未知托盘菜单项：{}" when no item has `id`.
  virtual Status set_item_text(std::string_view id, std::string_view text) = 0;
  virtual Status set_item_enabled(std::string_view id, bool enabled) = 0;
};

// The text of a call that names no item of the menu: "未知托盘菜单项：{}".
Error unknown_tray_item(std::string_view id);

// Builds a tray from its options; the GTK backend and HeadlessTray::factory() have this shape.
using TrayFactory = std::function<Result<std::shared_ptr<Tray>>(TrayOptions options)>;

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_TRAY_H_
