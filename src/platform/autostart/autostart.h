// Start at logon: the XDG autostart entry "zorvane.desktop" in $XDG_CONFIG_HOME/autostart
// (~/.config/autostart when XDG_CONFIG_HOME is unset, empty or relative). Enabling writes the
// whole entry anew (atomically, through a temporary file of its own in the same folder), so an
// entry the desktop's session manager had switched off is switched on again; disabling removes
// it, and succeeds when there is nothing to remove. Missing folders are created mode 0700.
//
// Thread-safe, and safe across processes: concurrent writers never share a temporary file; the
// last rename wins, and every writer leaves the whole entry.
#ifndef ZORVANE_PLATFORM_AUTOSTART_AUTOSTART_H_
#define ZORVANE_PLATFORM_AUTOSTART_AUTOSTART_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zorvane::platform::autostart {

// The user's texts; "{}" is the system's "{message} (os error {n})" or another cause.
namespace messages {
inline constexpr std::string_view kOpenFolder = "无法打开登录启动项：{}";
inline constexpr std::string_view kLocateProgram = "无法定位当前 Zorvane程序：{}";
inline constexpr std::string_view kWriteEntry = "无法写入登录启动项：{}";
inline constexpr std::string_view kRemoveEntry = "无法移除登录启动项：{}";
}  // namespace messages

inline constexpr std::string_view kEntryFileName = "zorvane.desktop";
inline constexpr std::string_view kAutostartArgument = "--autostart";

struct Location {
  // The folder that holds the entry ($XDG_CONFIG_HOME/autostart).
  std::filesystem::path folder;
  // The program the entry starts.
  std::filesystem::path program;
};

// The autostart folder from the environment; fails with kOpenFolder when there is no home.
Result<std::filesystem::path> default_folder();
// The running program's file (/proc/self/exe); a file that has been deleted or replaced since
// the start (" (deleted)") is refused with kLocateProgram.
Result<std::filesystem::path> running_program();

// The whole entry for `program`, with Exec quoted by the desktop-entry rules:
//   [Desktop Entry]
//   Type=Application
//   Name=Zorvane
//   Exec="/path/to/zorvane" --autostart
//   Terminal=false
//   X-GNOME-Autostart-enabled=true
std::string entry_text(const std::filesystem::path& program);

// Writes or removes the entry. REQUIRES (enabled): `location.program` is absolute.
Status sync_autostart(bool enabled, const Location& location);
// The same for the running program and the user's autostart folder.
Status sync_autostart(bool enabled);

}  // namespace zorvane::platform::autostart

#endif  // ZORVANE_PLATFORM_AUTOSTART_AUTOSTART_H_
