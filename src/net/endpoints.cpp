/*
 * Resolves where the pricing and update services live: each lookup first asks the override
 * installed through set_service_override, read atomically on every call, and falls back to the
 * built-in origin with the system's roots when there is none or it answers none. service_address
 * parses the origin, then resolves the path against it.
 */
#include "net/endpoints.h"

#include <atomic>

#include "net/build_settings.h"
#include "util/url.h"

namespace zorvane::net {
namespace {

// Null means no override; each lookup loads it again, so a store affects every later lookup.
std::atomic<ServiceOverride> service_override{nullptr};

Service service(ServiceKind kind, const char* built_in_origin) {
  if (ServiceOverride override = service_override.load()) {
    if (std::optional<Service> stand_in = override(kind)) return std::move(*stand_in);
  }
  return Service{built_in_origin, std::nullopt};
}

}  // namespace

Service pricing_service() { return service(ServiceKind::kPricing, kPricingOrigin); }
Service update_service() { return service(ServiceKind::kUpdate, kUpdateOrigin); }

void set_service_override(ServiceOverride override) { service_override.store(override); }

Result<std::string> service_address(const Service& service, std::string_view path) {
  ZV_ASSIGN_OR_RETURN(Url origin, parse_url(service.origin));
  ZV_ASSIGN_OR_RETURN(Url address, parse_url(path, origin));
  return address.href();
}

}  // namespace zorvane::net
