#include "net/endpoints.h"

#include <cstdlib>

#include "net/build_settings.h"

namespace zorvane::net {
namespace {

Service service(const char* built_in_origin, [[maybe_unused]] const char* test_variable) {
  Service s{built_in_origin, std::nullopt};
#if ZORVANE_TEST_ENDPOINTS
  if (const char* origin = std::getenv(test_variable); origin && *origin) s.origin = origin;
  if (const char* bundle = std::getenv("ZORVANE_TEST_CA_BUNDLE"); bundle && *bundle) {
    s.ca_bundle = std::filesystem::path(bundle);
  }
#endif
  return s;
}

}  // namespace

Service pricing_service() { return service(kPricingOrigin, "ZORVANE_TEST_PRICING_ORIGIN"); }
Service update_service() { return service(kUpdateOrigin, "ZORVANE_TEST_UPDATE_ORIGIN"); }

}  // namespace zorvane::net
