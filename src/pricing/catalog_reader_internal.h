// The catalog format's reader, apart from validation. Internal to the pricing module.
// Thread-safe (pure).
#ifndef ZORVANE_PRICING_CATALOG_READER_INTERNAL_H_
#define ZORVANE_PRICING_CATALOG_READER_INTERNAL_H_

#include <string_view>

#include "pricing/catalog.h"
#include "util/result.h"

namespace zorvane::pricing::internal {

// Reads the bytes as a Catalog under the format's reading rules, without validating it.
// Errors: kCatalogIncompatibleJson.
Result<Catalog> read_catalog(std::string_view bytes);

}  // namespace zorvane::pricing::internal

#endif  // ZORVANE_PRICING_CATALOG_READER_INTERNAL_H_
