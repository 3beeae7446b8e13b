#include "net/endpoints.h"

#include <cstdlib>

#include "net/build_settings.h"
#include "util/url.h"

namespace zorvane::net {
namespace {

#if ZORVANE_TEST_ENDPOINTS
// Only a loopback server may stand in for the vendor, so the switch can never send the
// program's requests anywhere else.
bool is_loopback_origin(const char* origin) {
  Result<Url> url = parse_url(origin);
  if (!url.ok() || url->scheme != "https" || !url->host) return false;
  const std::string& host = *url->host;
  if (host == "localhost" || host == "[::1]") return true;
  // The parser prints every IPv4 host as a dotted quad, and no domain is digits and dots only.
  return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
}
#endif

Service service(const char* built_in_origin, [[maybe_unused]] const char* test_variable) {
  Service s{built_in_origin, std::nullopt};
#if ZORVANE_TEST_ENDPOINTS
  const char* origin = std::getenv(test_variable);
  if (origin && is_loopback_origin(origin)) {
    s.origin = origin;
    if (const char* bundle = std::getenv("ZORVANE_TEST_CA_BUNDLE"); bundle && *bundle) {
      s.ca_bundle = std::filesystem::path(bundle);
    }
  }
#endif
  return s;
}

}  // namespace

Service pricing_service() { return service(kPricingOrigin, "ZORVANE_TEST_PRICING_ORIGIN"); }
Service update_service() { return service(kUpdateOrigin, "ZORVANE_TEST_UPDATE_ORIGIN"); }

Result<std::string> service_address(const Service& service, std::string_view path) {
  ZV_ASSIGN_OR_RETURN(Url origin, parse_url(service.origin));
  ZV_ASSIGN_OR_RETURN(Url address, parse_url(path, origin));
  return address.href();
}

}  // namespace zorvane::net
