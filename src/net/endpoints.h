// Where the vendor's two services live: the price list and the release manifest with its
// installers. The origins are build settings (CMake cache variables ZORVANE_PRICING_ORIGIN and
// ZORVANE_UPDATE_ORIGIN); the certificate roots are the system's.
//
// A build made for testing (ZORVANE_TEST_ENDPOINTS=ON) also reads ZORVANE_TEST_PRICING_ORIGIN,
// ZORVANE_TEST_UPDATE_ORIGIN and ZORVANE_TEST_CA_BUNDLE from the environment, so the headless
// driver and the program under test can be pointed at a loopback server with its own test
// authority. Only an https origin on 127.0.0.0/8, [::1] or localhost is taken (else the
// built-in origin stays, with the system's roots); the bundle is used only with such an origin.
// Other builds have no such switch. Thread-safe (reads the environment).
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

Service pricing_service();
Service update_service();

// The absolute address of `path` ("/pricing.json") on the service's origin; the URL parser's
// error when the origin is no address.
Result<std::string> service_address(const Service& service, std::string_view path);

}  // namespace zorvane::net

#endif  // ZORVANE_NET_ENDPOINTS_H_
