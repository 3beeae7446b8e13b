/*
 * Fetches the release manifest over HTTPS, reads it as a ReleaseManifest and checks it before any
 * caller uses it. fetch_release_manifest builds a client for each call, derives the manifest
 * address from the service, and streams the response into a ManifestBody handler that refuses
 * non-2xx statuses and bodies over kManifestBodyCap. The collected body goes to
 * read_release_manifest, then to validate_release_manifest, which ends by resolving the installer
 * address against the service origin. Each failure becomes one of the messages templates, with
 * "{}" filled by text::format.
 */
#include "updater/manifest.h"

#include "net/status_reason.h"
#include "updater/messages.h"
#include "updater/update_profile.h"
#include "util/json_read.h"
#include "util/text.h"
#include "util/url.h"

namespace zorvane::updater {
namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads the manifest's body whole, up to kManifestBodyCap bytes.
class ManifestBody : public net::ResponseHandler {
 public:
  // url_ is kept only so too_large can name the address in its error text.
  explicit ManifestBody(std::string url) : url_(std::move(url)) {}

  // Any status outside 200–299 is refused before any body is read, with net::status_text of the
  // code in place of "{}".
  Status on_head(const net::ResponseHead& head) override {
    if (head.status < 200 || head.status > 299) {
      return make_error(text::format(messages::kManifestStatus, {net::status_text(head.status)}));
    }
    // A declared length is checked up front; without that header the cap is enforced chunk by
    // chunk in on_chunk.
    if (head.content_length && *head.content_length > kManifestBodyCap) return too_large();
    return {};
  }
  Status on_chunk(std::string_view bytes) override {
    // The cap is checked before appending, so body_ never exceeds it; e.g. 1,048,000 bytes held
    // plus a 1,000-byte chunk makes 1,049,000 > 1,048,576 and is refused, while a body of exactly
    // the cap is accepted.
    if (body_.size() + bytes.size() > kManifestBodyCap) return too_large();
    body_.append(bytes);
    return {};
  }
  const std::string& body() const { return body_; }

 private:
  // An oversized body gets the same text as an undecodable one, so the page reports both as a
  // malformed manifest.
  Error too_large() const {
    return make_error(
        text::format(messages::kManifestFormat, {net::describe_failure(net::kDecodeError, url_)}));
  }

  std::string url_;
  std::string body_;
};

}  // namespace

Result<net::HttpsClient> build_update_client(std::chrono::seconds timeout,
                                             const net::Service& service) {
  net::ClientOptions options;
  options.total_timeout = timeout;
  options.user_agent = user_agent();
  options.ca_bundle = service.ca_bundle;
  Result<net::HttpsClient> client = net::HttpsClient::create(std::move(options));
  if (!client.ok()) {
    return make_error(text::format(messages::kClientBuild, {client.error().message}));
  }
  return client;
}

// kNoResponse and kBody put the failure's message in place of their template's "{}"; kRefused
// falls through and keeps the message unwrapped, so text already formatted elsewhere is not
// wrapped twice.
Error request_error(net::RequestFailure failure, std::string_view no_response,
                    std::string_view body) {
  switch (failure.kind) {
    case net::RequestFailure::Kind::kNoResponse:
      return make_error(text::format(no_response, {failure.message}));
    case net::RequestFailure::Kind::kBody:
      return make_error(text::format(body, {failure.message}));
    case net::RequestFailure::Kind::kRefused:
      break;
  }
  return make_error(std::move(failure.message));
}

Result<ReleaseManifest> fetch_release_manifest(const net::Service& service,
                                               std::chrono::seconds timeout) {
  ZV_ASSIGN_OR_RETURN(net::HttpsClient client, build_update_client(timeout, service));
  Result<std::string> address = net::service_address(service, kManifestPath);
  if (!address.ok()) {
    // The address error's own text is dropped; the page gets net::kBuilderError instead.
    return make_error(text::format(messages::kManifestUnreachable, {net::kBuilderError}));
  }
  const std::string& url = *address;
  ManifestBody handler(url);
  // An empty optional means the request finished and handler holds the whole body.
  if (std::optional<net::RequestFailure> failure = client.get(url, {}, handler)) {
    // A manifest cut off by the time limit is not a malformed one.
    if (failure->timed_out) {
      return make_error(text::format(messages::kManifestTimeout, {failure->message}));
    }
    return request_error(std::move(*failure), messages::kManifestUnreachable,
                         messages::kManifestFormat);
  }
  // The body is read first and checked only after it parsed into all eight fields.
  Result<ReleaseManifest> manifest = read_release_manifest(handler.body());
  if (!manifest.ok()) {
    // The reader's own detail is not shown; the page gets the decoding failure.
    return make_error(
        text::format(messages::kManifestFormat, {net::describe_failure(net::kDecodeError, url)}));
  }
  ZV_RETURN_IF_ERROR(validate_release_manifest(*manifest, service.origin));
  return manifest;
}

Result<ReleaseManifest> read_release_manifest(std::string_view body) {
  return json::read_stored<ReleaseManifest>(
      body, [](const json::Value& v, const json::ReadContext& ctx) -> Result<ReleaseManifest> {
        ReleaseManifest m;
        json::RecordReader reader(v, ctx, "struct ReleaseManifest",
                                  "struct ReleaseManifest with 8 elements",
                                  {"product", "version", "system", "size", "displaySize", "sha256",
                                   "publishedAt", "assetPath"});
        // Indexed by field position, so the order must match the key list above; slot 3 is null
        // because size is a number and is read separately.
        std::string* texts[] = {&m.product,      &m.version, &m.system,       nullptr,
                                &m.display_size, &m.sha256,  &m.published_at, &m.asset_path};
        ZV_RETURN_IF_ERROR(reader.visit([&](size_t field, const json::Value& value) -> Status {
          if (field == 3) {
            ZV_ASSIGN_OR_RETURN(m.size, json::read_u64(value, ctx));
          } else {
            ZV_ASSIGN_OR_RETURN(*texts[field], json::read_string(value, ctx));
          }
          return {};
        }));
        // Every one of the eight fields must have been seen, so a manifest missing any key is an
        // error.
        for (size_t field = 0; field < 8; ++field) ZV_RETURN_IF_ERROR(reader.require(field));
        return m;
      });
}

Status validate_release_manifest(const ReleaseManifest& manifest, std::string_view origin) {
  if (manifest.product != kProduct || manifest.system != kSystem) {
    return make_error(std::string(messages::kProductOrSystem));
  }
  // Only whether the version parses matters here; the parsed value is discarded.
  if (!parse_semver(manifest.version)) return make_error(std::string(messages::kManifestVersion));
  // Both bounds are inclusive: 2 bytes and 134217728 bytes are accepted.
  if (manifest.size < kMinInstallerSize || manifest.size > kMaxInstallerSize) {
    return make_error(std::string(messages::kSizeRange));
  }
  // Exactly 64 hex digits of either case; a 63-character all-hex string fails on the length alone.
  bool digest_ok = manifest.sha256.size() == 64;
  for (char c : manifest.sha256) digest_ok = digest_ok && is_hex_digit(c);
  if (!digest_ok) return make_error(std::string(messages::kDigestFormat));
  // Only the check matters here; the resolved address is discarded and resolve_installer_url must
  // be called again to get it.
  ZV_RETURN_IF_ERROR(resolve_installer_url(manifest.asset_path, origin));
  return {};
}

Result<std::string> resolve_installer_url(std::string_view asset_path, std::string_view origin) {
  if (asset_path.size() < kAssetPrefix.size() || !asset_path.starts_with(kAssetPrefix) ||
      !asset_path.ends_with(kAssetSuffix)) {
    return make_error(std::string(messages::kAssetPathForm));
  }
  // An origin that does not parse returns parse_url's own error unchanged.
  ZV_ASSIGN_OR_RETURN(Url base, parse_url(origin));
  Result<Url> resolved = parse_url(asset_path, base);
  if (!resolved.ok()) return make_error(std::string(messages::kAssetAddress));
  // The scheme must be https whatever the origin's scheme is, ports compare with defaults filled
  // in, and the prefix is checked again on the resolved path instead of trusting the raw text.
  const bool same_place = resolved->scheme == "https" && resolved->host == base.host &&
                          resolved->port_or_default() == base.port_or_default() &&
                          resolved->path_text().starts_with(kAssetPrefix);
  if (!same_place) return make_error(std::string(messages::kAssetOrigin));
  return resolved->href();
}

Result<SemVer> parse_current_version() {
  std::optional<SemVer> v = parse_semver(product::version());
  if (!v) return make_error(std::string(messages::kCurrentVersionInvalid));
  return *v;
}

Result<bool> is_newer_version(std::string_view current, std::string_view latest) {
  std::optional<SemVer> a = parse_semver(current);
  if (!a) return make_error(std::string(messages::kCurrentVersionInvalid));
  std::optional<SemVer> b = parse_semver(latest);
  if (!b) return make_error(std::string(messages::kManifestVersion));
  // Build metadata counts here: current "1.2.0" and latest "1.2.0+b" give greater, so true; latest
  // "1.2.0-rc.1" ranks below and gives false.
  return compare_semver(*b, *a) == std::strong_ordering::greater;
}

}  // namespace zorvane::updater
