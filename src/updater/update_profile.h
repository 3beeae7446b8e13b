// The updater's constants: the user agent, what a manifest must name, and the Linux form
// of the installer (a self-extracting script ending in "-setup.run" that starts with "#!",
// kept in the program's private cache folder). One header, so every check reads the same
// values. Thread-safe (constants).
#ifndef ZORVANE_UPDATER_UPDATE_PROFILE_H_
#define ZORVANE_UPDATER_UPDATE_PROFILE_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/product_info.h"

namespace zorvane::updater {

// "Zorvane/{version}".
inline std::string user_agent() {
  return std::string(product::kName) + "/" + std::string(product::version());
}

inline constexpr std::string_view kManifestPath = "/release.json";
inline constexpr std::chrono::seconds kManifestTimeout{20};
inline constexpr std::chrono::seconds kDownloadTimeout{300};
// The manifest is small; a larger body is read no further.
inline constexpr uint64_t kManifestBodyCap = 1024 * 1024;

inline constexpr std::string_view kProduct = product::kName;
inline constexpr std::string_view kSystem = "Linux x64";
inline constexpr uint64_t kMinInstallerSize = 2;
inline constexpr uint64_t kMaxInstallerSize = 134217728;  // 128 MiB

inline constexpr std::string_view kAssetPrefix = "/downloads/";
inline constexpr std::string_view kAssetSuffix = "-setup.run";
inline constexpr std::string_view kInstallerMagic = "#!";
inline constexpr std::string_view kSilentArgument = "/S";

// In $XDG_CACHE_HOME/cn.pellora.zorvane/update (mode 0700); "{}" is the version.
inline constexpr std::string_view kUpdateFolderName = "update";
inline constexpr std::string_view kInstallerFileName = "zorvane-update-{}.run";
inline constexpr std::string_view kHelperFileName = "zorvane-update-helper-{}.sh";

}  // namespace zorvane::updater

#endif  // ZORVANE_UPDATER_UPDATE_PROFILE_H_
