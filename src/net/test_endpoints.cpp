// The loopback stand-in for the vendor's services, for test executables and the test build's
// driver only: ZORVANE_TEST_PRICING_ORIGIN / ZORVANE_TEST_UPDATE_ORIGIN name the origin and
// ZORVANE_TEST_CA_BUNDLE the test authority's roots. Only an https origin on 127.0.0.0/8, [::1]
// or localhost is taken (else the built-in origin stays, with the system's roots); the bundle
// is used only with such an origin. Installed when the object is linked in.
#include <cstdlib>

#include "net/endpoints.h"
#include "util/url.h"

namespace zorvane::net {
namespace {

// Only a loopback server may stand in for the vendor, so the switch can never send requests
// anywhere else.
bool is_loopback_origin(const char* origin) {
  Result<Url> url = parse_url(origin);
  if (!url.ok() || url->scheme != "https" || !url->host) return false;
  const std::string& host = *url->host;
  if (host == "localhost" || host == "[::1]") return true;
  // The parser prints every IPv4 host as a dotted quad, and no domain is digits and dots only.
  return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
}

std::optional<Service> loopback_service(ServiceKind kind) {
  const char* origin = std::getenv(kind == ServiceKind::kPricing ? "ZORVANE_TEST_PRICING_ORIGIN"
                                                                 : "ZORVANE_TEST_UPDATE_ORIGIN");
  if (origin == nullptr || !is_loopback_origin(origin)) return std::nullopt;
  Service service{origin, std::nullopt};
  if (const char* bundle = std::getenv("ZORVANE_TEST_CA_BUNDLE"); bundle && *bundle) {
    service.ca_bundle = std::filesystem::path(bundle);
  }
  return service;
}

const bool installed = [] {
  set_service_override(loopback_service);
  return true;
}();

}  // namespace
}  // namespace zorvane::net
