// The built-in price list, embedded in the program at build time from
// resources/pricing/bundled-pricing.json. Thread-safe (constant data).
#ifndef ZORVANE_PRICING_BUNDLED_CATALOG_H_
#define ZORVANE_PRICING_BUNDLED_CATALOG_H_

#include <string_view>

namespace zorvane::pricing {

// The list's UTF-8 bytes exactly as stored in the resource file.
std::string_view bundled_catalog_bytes();

}  // namespace zorvane::pricing

#endif  // ZORVANE_PRICING_BUNDLED_CATALOG_H_
