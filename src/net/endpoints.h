// Where the vendor's two services live: the price list and the release manifest with its
// installers. The origins are build settings (CMake cache variables ZORVANE_PRICING_ORIGIN and
// ZORVANE_UPDATE_ORIGIN); the certificate roots are the system's.
//
// Test tools may stand a loopback server in for a service: linking the object library
// zorvane_net_test_endpoints (test_endpoints.cpp) installs an override that reads
// ZORVANE_TEST_PRICING_ORIGIN, ZORVANE_TEST_UPDATE_ORIGIN and ZORVANE_TEST_CA_BUNDLE. Only test
// executables and the test build's driver link it; the program never does, whatever the build
// options, so its requests always go to the built-in origins. Thread-safe.
#ifndef ZORVANE_NET_ENDPOINTS_H_
#define ZORVANE_NET_ENDPOINTS_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zorvane::net {

struct Service {
  std::string origin;  // "https://host[:port]", no path
  // Roots the service's certificate must chain to; none: the system's trust store.
  std::optional<std::filesystem::path> ca_bundle;
};

enum class ServiceKind { kPricing, kUpdate };

Service pricing_service();
Service update_service();

// Answers the service to use in place of the built-in one, or none to keep it.
using ServiceOverride = std::optional<Service> (*)(ServiceKind kind);
// Installs `override` for every later lookup (null removes it).
void set_service_override(ServiceOverride override);

// The absolute address of `path` ("/pricing.json") on the service's origin; the URL parser's
// error when the origin is no address.
Result<std::string> service_address(const Service& service, std::string_view path);

}  // namespace zorvane::net

#endif  // ZORVANE_NET_ENDPOINTS_H_
