// The update check and the installer download: `check_for_update` compares the vendor's
// latest version with the running one; `download_update` fetches the installer of a version
// the check reported, proves it against a fresh manifest (size, "#!" and SHA-256) and leaves
// it as "zorvane-update-{version}.run" in the program's private update folder, where the
// installation checks it once more.
//
// Thread-safe. A download and an installation never overlap: both hold `UpdateBusyGuard`
// for their whole run, and a second taker is refused at once, not queued. The check never
// takes it.
#ifndef ZORVANE_UPDATER_DOWNLOAD_H_
#define ZORVANE_UPDATER_DOWNLOAD_H_

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "net/endpoints.h"
#include "updater/manifest.h"
#include "util/result.h"

namespace zorvane::updater {

struct UpdateCheckResult {
  std::string current_version;
  std::string latest_version;
  bool available = false;
  std::string display_size;
  std::string published_at;
};
// {"currentVersion":..,"latestVersion":..,"available":..,"displaySize":..,"publishedAt":..}
std::string to_json(const UpdateCheckResult& result);

struct DownloadResult {
  std::string version;
  std::string display_size;
};
// {"version":..,"displaySize":..}
std::string to_json(const DownloadResult& result);

// Holds the process-wide update flag from a successful `try_take` until destruction, so the
// flag is released on every way out of a command.
class UpdateBusyGuard {
 public:
  // None when another download or installation holds the flag.
  static std::optional<UpdateBusyGuard> try_take();
  UpdateBusyGuard(UpdateBusyGuard&& other) noexcept : held_(other.held_) { other.held_ = false; }
  UpdateBusyGuard& operator=(UpdateBusyGuard&&) = delete;
  ~UpdateBusyGuard();

 private:
  UpdateBusyGuard() : held_(true) {}
  bool held_;
};

// The private folder of the update files: $XDG_CACHE_HOME/cn.pellora.zorvane/update.
std::optional<std::filesystem::path> default_update_folder();

// Where the installer of `version` lives in `folder`; "待安装版本号无效" when `version` is no
// semantic version (the file name uses the version printed back).
Result<std::filesystem::path> installer_path_for(std::string_view version,
                                                 const std::filesystem::path& folder);

// Byte count, "#!" at the start, SHA-256 equal to the manifest's ignoring letter case.
Status verify_installer_bytes(std::string_view bytes, const ReleaseManifest& manifest);

Result<UpdateCheckResult> check_for_update(const net::Service& service);

// REQUIRES: `folder` is the update folder (created mode 0700 when missing; a link there, or a
// folder that belongs to another user, is refused).
Result<DownloadResult> download_update(std::string_view version, const net::Service& service,
                                       const std::filesystem::path& folder);
// The same with the vendor's service and the default folder.
Result<DownloadResult> download_update(std::string_view version);

}  // namespace zorvane::updater

#endif  // ZORVANE_UPDATER_DOWNLOAD_H_
