/*
 * Implements the update check and the installer download. A check fetches the manifest and
 * compares its version with the running one. A download first takes the process-wide busy flag. It
 * then fetches a fresh manifest and insists that the requested version is the one offered and
 * newer than the running one. The body is streamed through InstallerBody, which caps it at the
 * manifest's size. The bytes are checked by verify_installer_bytes, written as a ".part" file in
 * the private folder and renamed into place. The flag is shared with the installation through
 * UpdateBusyGuard.
 */
#include "updater/download.h"

#include <openssl/evp.h>

#include "net/status_reason.h"
#include "updater/messages.h"
#include "updater/private_folder.h"
#include "updater/update_profile.h"
#include "util/json_write.h"
#include "util/paths.h"
#include "util/product_info.h"
#include "util/text.h"

namespace zorvane::updater {
namespace {

// True while some UpdateBusyGuard holds it; shared by download and installation.
std::atomic<bool> update_busy_flag{false};

Error formatted(std::string_view pattern, std::string_view cause) {
  return make_error(text::format(pattern, {cause}));
}

// Lower-case hex, two characters per byte: byte 0xA3 becomes "a3", so a SHA-256 digest gives 64
// characters. A digest failure is reported as a mismatch.
Result<std::string> sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    return make_error(std::string(messages::kDigestMismatch));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

// Reads the installer into memory. A declared length must be the manifest's size; a body
// without one is read no further than one byte past it, which already proves it wrong.
class InstallerBody : public net::ResponseHandler {
 public:
  explicit InstallerBody(uint64_t size) : size_(size) {}

  // Refuses a non-2xx status with its reason text, and a declared length other than the
  // manifest's. Memory is reserved only when that length matched.
  Status on_head(const net::ResponseHead& head) override {
    if (head.status < 200 || head.status > 299) {
      return formatted(messages::kDownloadStatus, net::status_text(head.status));
    }
    if (head.content_length && *head.content_length != size_) {
      return make_error(std::string(messages::kDeclaredSize));
    }
    if (head.content_length) body_.reserve(size_);
    return {};
  }
  // With size 10, a body of 8 and a chunk of 5, the total is 13 > 10. Only 3 bytes are kept (body
  // 11, one past the size) before the error. A body that ends short passes here and fails the byte
  // count in verify_installer_bytes.
  Status on_chunk(std::string_view bytes) override {
    if (body_.size() + bytes.size() > size_) {
      body_.append(bytes.substr(0, size_ + 1 - body_.size()));
      return make_error(std::string(messages::kByteCount));
    }
    body_.append(bytes);
    return {};
  }
  const std::string& body() const { return body_; }

 private:
  uint64_t size_;
  std::string body_;
};

}  // namespace

// Field names and order are fixed; the page reads these keys.
std::string to_json(const UpdateCheckResult& result) {
  std::string out;
  json::Writer w(out);
  w.begin_object()
      .field("currentVersion", result.current_version)
      .field("latestVersion", result.latest_version)
      .field("available", result.available)
      .field("displaySize", result.display_size)
      .field("publishedAt", result.published_at)
      .end_object();
  return out;
}

std::string to_json(const DownloadResult& result) {
  std::string out;
  json::Writer w(out);
  w.begin_object()
      .field("version", result.version)
      .field("displaySize", result.display_size)
      .end_object();
  return out;
}

// compare_exchange fails when the flag is already true, so a second taker is refused at once
// rather than waiting.
std::optional<UpdateBusyGuard> UpdateBusyGuard::try_take() {
  bool expected = false;
  if (!update_busy_flag.compare_exchange_strong(expected, true, std::memory_order_seq_cst)) {
    return std::nullopt;
  }
  return UpdateBusyGuard();
}

// A moved-from guard has held_ false, so each successful take releases the flag exactly once.
UpdateBusyGuard::~UpdateBusyGuard() {
  if (held_) update_busy_flag.store(false, std::memory_order_release);
}

// None when the platform has no cache folder.
std::optional<std::filesystem::path> default_update_folder() {
  std::optional<std::filesystem::path> cache = paths::cache_dir();
  if (!cache) return std::nullopt;
  return *cache / product::kIdentifier / kUpdateFolderName;
}

// The file name uses the parsed version printed back, not the caller's raw text, so equal versions
// map to one file.
Result<std::filesystem::path> installer_path_for(std::string_view version,
                                                 const std::filesystem::path& folder) {
  std::optional<SemVer> parsed = parse_semver(version);
  if (!parsed) return make_error(std::string(messages::kInstallVersion));
  return folder / text::format(kInstallerFileName, {parsed->to_string()});
}

// Checks run from cheapest to dearest: byte count, then the "#!" magic, then the digest, compared
// ignoring letter case.
Status verify_installer_bytes(std::string_view bytes, const ReleaseManifest& manifest) {
  if (bytes.size() != manifest.size) return make_error(std::string(messages::kByteCount));
  if (!bytes.starts_with(kInstallerMagic)) return make_error(std::string(messages::kNotInstaller));
  ZV_ASSIGN_OR_RETURN(std::string digest, sha256_hex(bytes));
  if (!text::equals_ignore_ascii_case(digest, manifest.sha256)) {
    return make_error(std::string(messages::kDigestMismatch));
  }
  return {};
}

Result<UpdateCheckResult> check_for_update(const net::Service& service) {
  ZV_ASSIGN_OR_RETURN(ReleaseManifest manifest, fetch_release_manifest(service));
  ZV_ASSIGN_OR_RETURN(SemVer current, parse_current_version());
  std::optional<SemVer> latest = parse_semver(manifest.version);
  if (!latest) return make_error(std::string(messages::kManifestVersion));
  UpdateCheckResult result;
  result.current_version = current.to_string();
  result.latest_version = latest->to_string();
  // is_newer_version parses both printed versions again and may itself fail, which fails the
  // check.
  ZV_ASSIGN_OR_RETURN(result.available,
                      is_newer_version(result.current_version, result.latest_version));
  result.display_size = manifest.display_size;
  result.published_at = manifest.published_at;
  return result;
}

Result<DownloadResult> download_update(std::string_view version, const net::Service& service,
                                       const std::filesystem::path& folder) {
  // The guard lives until return, so every early error below releases the flag.
  std::optional<UpdateBusyGuard> busy = UpdateBusyGuard::try_take();
  if (!busy) return make_error(std::string(messages::kBusy));

  ZV_ASSIGN_OR_RETURN(ReleaseManifest manifest, fetch_release_manifest(service));
  std::optional<SemVer> offered = parse_semver(manifest.version);
  if (!offered) return make_error(std::string(messages::kManifestVersion));
  std::optional<SemVer> requested = parse_semver(version);
  if (!requested) return make_error(std::string(messages::kRequestedVersion));
  // The requested version must still be the one the fresh manifest offers. A version no newer than
  // the running one gets the same message.
  if (!same_version(*offered, *requested)) {
    return make_error(std::string(messages::kVersionChanged));
  }
  ZV_ASSIGN_OR_RETURN(SemVer current, parse_current_version());
  if (compare_semver(*offered, current) != std::strong_ordering::greater) {
    return make_error(std::string(messages::kVersionChanged));
  }
  ZV_ASSIGN_OR_RETURN(std::string url, resolve_installer_url(manifest.asset_path, service.origin));
  ZV_ASSIGN_OR_RETURN(net::HttpsClient client, build_update_client(kDownloadTimeout, service));

  InstallerBody handler(manifest.size);
  if (std::optional<net::RequestFailure> failure = client.get(url, {}, handler)) {
    return request_error(std::move(*failure), messages::kDownloadUnreachable,
                         messages::kDownloadBody);
  }
  // Catches a short body, a wrong start and a wrong digest before anything touches the disk.
  ZV_RETURN_IF_ERROR(verify_installer_bytes(handler.body(), manifest));

  ZV_ASSIGN_OR_RETURN(std::filesystem::path installer,
                      installer_path_for(manifest.version, folder));
  // The bytes go to "<name>.part" first. Only the rename gives the final name, and only to a
  // complete, verified file. Any older file of that name is removed first.
  const std::string name = installer.filename().string();
  const std::string part_name = name + ".part";
  Result<PrivateFolder> private_folder = PrivateFolder::open(folder);
  if (!private_folder.ok())
    return formatted(messages::kSaveInstaller, private_folder.error().message);
  if (Status s = private_folder->write_file(part_name, handler.body()); !s.ok()) {
    return formatted(messages::kSaveInstaller, s.error().message);
  }
  if (Status s = private_folder->remove_if_present(name); !s.ok()) {
    return formatted(messages::kReplaceOld, s.error().message);
  }
  if (Status s = private_folder->rename(part_name, name); !s.ok()) {
    return formatted(messages::kFinishDownload, s.error().message);
  }
  return DownloadResult{manifest.version, manifest.display_size};
}

Result<DownloadResult> download_update(std::string_view version) {
  // Without a home folder there is no private folder: the save step reports it.
  return download_update(version, net::update_service(), default_update_folder().value_or(""));
}

}  // namespace zorvane::updater
