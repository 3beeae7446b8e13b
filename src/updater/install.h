// The update's last step: `install_update` checks the installer that `download_update` left
// in the private update folder against a fresh manifest, writes the update helper (a POSIX sh
// script, mode 0700) beside it, starts it detached (its own session, standard streams on
// /dev/null) and asks the program to exit with code 0. The helper waits up to 30 s for the
// program to end, runs the installer with "/S", shows how it went (with zenity when a display
// and zenity exist), starts the updated program again on success, and deletes the installer
// and itself. Every value reaches the helper as an argument, never inside its text.
//
// Thread-safe. Holds the update flag of updater/download.h for its whole run.
#ifndef ZORVANE_UPDATER_INSTALL_H_
#define ZORVANE_UPDATER_INSTALL_H_

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "net/endpoints.h"
#include "updater/manifest.h"
#include "util/result.h"

namespace zorvane::updater {

namespace install_messages {
inline constexpr std::string_view kNotNewer = "只能安装高于当前版本的官方更新";
inline constexpr std::string_view kInstallerMissing = "已下载的安装包不存在，请重新下载";
inline constexpr std::string_view kProgramPath = "无法确定当前安装路径：{}";
inline constexpr std::string_view kWriteHelper = "创建更新助手失败：{}";
inline constexpr std::string_view kStartHelper = "无法启动静默安装服务：{}";
}  // namespace install_messages

// The text of the helper script, as built into the program. Its arguments, in order: the
// program's process id, the installer's path, the program's path, the target version.
std::string_view update_helper_script();

// Who the helper waits for and starts again.
struct HelperTarget {
  pid_t parent_pid;
  std::filesystem::path program;
};
// This process and its own file (/proc/self/exe); "无法确定当前安装路径：{}" when the file
// cannot be told (or has been deleted since the start).
Result<HelperTarget> running_target();

// Reads the installer whole (never through a link) and checks it against the manifest:
// "已下载的安装包不存在，请重新下载" when it cannot be read, else verify_installer_bytes' texts.
// Answers the bytes it checked.
Result<std::string> read_verified_installer(const std::filesystem::path& installer,
                                            const ReleaseManifest& manifest);

// Writes the helper as "zorvane-update-helper-{version}.sh" beside the installer and starts it
// with `verified_installer` on its descriptor 3, in a sealed memory file: the helper runs
// exactly those bytes, whatever happens to the file at `installer` (which it only deletes).
// REQUIRES: `installer` lies in the private update folder; `version` is a semantic version.
Status launch_update_helper(const std::filesystem::path& installer,
                            std::string_view verified_installer, std::string_view version,
                            const HelperTarget& target);

// The whole command. `request_exit` is called with 0 once the helper runs.
Status install_update(std::string_view version, const net::Service& service,
                      const std::filesystem::path& folder, const HelperTarget& target,
                      const std::function<void(int exit_code)>& request_exit);
// The same with the vendor's service, the default update folder and this process.
Status install_update(std::string_view version,
                      const std::function<void(int exit_code)>& request_exit);

}  // namespace zorvane::updater

#endif  // ZORVANE_UPDATER_INSTALL_H_
