// Manifests and installers for the updater's tests, and a loopback vendor that serves them.
// Thread-compatible.
#ifndef ZORVANE_TESTS_UPDATER_UPDATE_TEST_SUPPORT_H_
#define ZORVANE_TESTS_UPDATER_UPDATE_TEST_SUPPORT_H_

#include <openssl/evp.h>

#include <string>
#include <string_view>

#include "updater/download.h"
#include "util/json_write.h"

namespace zorvane::updater::test {

inline std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

// Whether a download or installation holds the update flag: seen from outside, as a third
// taker would (a free flag is taken and at once released again).
inline bool update_flag_held() { return !UpdateBusyGuard::try_take().has_value(); }

// A small self-extracting installer as the vendor would ship it.
inline std::string installer_bytes(std::string_view marker = "0.2.26") {
  return "#!/bin/sh\necho installing " + std::string(marker) + "\nexit 0\n";
}

struct ManifestFields {
  std::string product = "Zorvane";
  std::string version = "0.2.26";
  std::string system = "Linux x64";
  std::string size;  // JSON text of the size; empty: the installer's byte count
  std::string display_size = "4.0 MB";
  std::string sha256;  // empty: the installer's digest
  std::string published_at = "2026-12-01T08:00:00Z";
  std::string asset_path = "/downloads/zorvane-0.2.26-setup.run";
};

// The manifest's JSON object for `installer`, with the given fields.
inline std::string manifest_json(std::string_view installer, ManifestFields f = {}) {
  std::string out;
  json::Writer w(out);
  w.begin_object().field("product", f.product).field("version", f.version);
  w.field("system", f.system);
  w.key("size").raw(f.size.empty() ? std::to_string(installer.size()) : f.size);
  w.field("displaySize", f.display_size)
      .field("sha256", f.sha256.empty() ? sha256_hex(installer) : f.sha256)
      .field("publishedAt", f.published_at)
      .field("assetPath", f.asset_path)
      .end_object();
  return out;
}

}  // namespace zorvane::updater::test

#endif  // ZORVANE_TESTS_UPDATER_UPDATE_TEST_SUPPORT_H_
