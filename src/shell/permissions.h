// The framework operations a page may call: the one fixed allow-list, granted to the windows the
// application names (AppContext::permitted_windows) for the program's own pages only.
//
// Only names beginning "plugin:" are checked; the program's own commands are not on the list.
// Immutable; thread-safe.
#ifndef ZORVANE_SHELL_PERMISSIONS_H_
#define ZORVANE_SHELL_PERMISSIONS_H_

#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zorvane::shell {

inline constexpr std::string_view kPluginPrefix = "plugin:";

// The 105 granted operations, "plugin:{area}|{operation}", sorted by area then operation.
std::span<const std::string_view> allowed_operations();

bool is_plugin_call(std::string_view command);

// Whether the page of window `label`, whose current address is `page_uri`, may call the
// framework operation `command`; only the windows `permitted_windows` may. The error text names
// the operation and the reason.
// REQUIRES: is_plugin_call(command)
Status check_permission(std::string_view command, std::string_view label, std::string_view page_uri,
                        std::span<const std::string> permitted_windows);

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_PERMISSIONS_H_
