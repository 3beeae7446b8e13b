// The reading side of the updater: the vendor's release manifest fetched over HTTPS, read as a
// `ReleaseManifest` and validated, the installer address resolved from its `assetPath`, and the
// two version questions every update command asks. Nothing here keeps state; each fetch builds
// and drops its own client. Thread-safe.
#ifndef ZORVANE_UPDATER_MANIFEST_H_
#define ZORVANE_UPDATER_MANIFEST_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/endpoints.h"
#include "net/https_client.h"
#include "updater/semver.h"
#include "updater/update_profile.h"
#include "util/result.h"

namespace zorvane::updater {

struct ReleaseManifest {
  std::string product;
  std::string version;
  std::string system;
  uint64_t size = 0;
  std::string display_size;
  std::string sha256;
  std::string published_at;
  std::string asset_path;
};

// The client every update request uses: redirects off, the given total time-out, the
// program's user agent. Fails with "无法初始化更新服务：{}".
Result<net::HttpsClient> build_update_client(std::chrono::seconds timeout,
                                             const net::Service& service);

// The error of a failed update request: by its kind, `no_response` or `body` with the
// failure's own text in place of "{}", or the handler's refusal as it stands.
Error request_error(net::RequestFailure failure, std::string_view no_response,
                    std::string_view body);

// GETs "/release.json" on the service's origin within `timeout`, reads and validates the body.
Result<ReleaseManifest> fetch_release_manifest(const net::Service& service,
                                               std::chrono::seconds timeout = kManifestTimeout);
inline Result<ReleaseManifest> fetch_release_manifest() {
  return fetch_release_manifest(net::update_service());
}

// One JSON value, as an object of the eight keys (others skipped, none repeated) or an array
// of exactly eight values. The error is the JSON reader's, which callers do not show.
Result<ReleaseManifest> read_release_manifest(std::string_view body);

// Product and system, version, size range, digest form, then the installer address.
Status validate_release_manifest(const ReleaseManifest& manifest, std::string_view origin);

// The installer's absolute address: `asset_path` resolved against `origin`, which must stay on
// the origin's scheme, host and port and inside "/downloads/".
Result<std::string> resolve_installer_url(std::string_view asset_path, std::string_view origin);

// The running version, parsed; "当前应用版本号无效" when it is not a semantic version.
Result<SemVer> parse_current_version();
// Whether `latest` ranks strictly above `current`. "当前应用版本号无效" or "官方版本号格式无效"
// when one of them does not parse.
Result<bool> is_newer_version(std::string_view current, std::string_view latest);

}  // namespace zorvane::updater

#endif  // ZORVANE_UPDATER_MANIFEST_H_
