/*
 * Builds the error a tray returns for an id no menu item has.
 */
#include "shell/tray.h"

#include "util/text.h"

namespace zorvane::shell {

Error unknown_tray_item(std::string_view id) {
  return make_error(text::format("未知托盘菜单项：{}", {id}));
}

}  // namespace zorvane::shell
