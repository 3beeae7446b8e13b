// The pricing state: which catalog is active, where it came from and the last refresh error,
// shared by every copy of the store behind one reader-writer lock; plus the start-up choice
// between the built-in list and the cache file, and the replacement by a downloaded list.
//
// Thread-safe: every function here may be called from any thread. Catalogs are immutable and
// reference counted, so a snapshot keeps pricing with the catalog it took even after a
// replacement. A writer that ends by an exception while it holds the write lock leaves the
// state poisoned for the rest of the run: later writers answer kPricingLockFailed, readers
// still read.
#ifndef ZORVANE_PRICING_PRICING_STATE_H_
#define ZORVANE_PRICING_PRICING_STATE_H_

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pricing/catalog.h"
#include "util/result.h"

namespace zorvane::pricing {

inline constexpr std::string_view kPricingLockFailed = "价格状态锁定失败";
inline constexpr std::string_view kStaleCloudCatalog = "拒绝过期的云端价格清单";
inline constexpr std::string_view kBundledCatalogInvalid = "bundled pricing catalog must be valid";
inline constexpr std::string_view kCacheFileName = "pricing-cache.json";

enum class PricingSource { kBundled, kCache, kCloud };
// "bundled", "cache", "cloud": the dashboard's pricingOrigin.
std::string_view pricing_source_word(PricingSource source);

struct PricingState {
  PricingSource source = PricingSource::kBundled;
  std::optional<std::string> error;  // the last failed refresh; cleared by an accepted one
  std::shared_ptr<const Catalog> catalog;
};

// What one query prices with: copies of source and error and the active catalog itself.
struct PricingSnapshot {
  PricingSource source = PricingSource::kBundled;
  std::optional<std::string> error;
  std::shared_ptr<const Catalog> catalog;  // never null
};

namespace internal {
struct SharedPricingState;
}

// The pricing part of the ledger's Database handle. Cheap to copy; every copy refers to the
// same lock and state.
class PricingStore {
 public:
  const std::filesystem::path& cache_path() const { return cache_path_; }

 private:
  friend class PricingStoreAccess;
  PricingStore(std::filesystem::path cache_path,
               std::shared_ptr<internal::SharedPricingState> shared);

  std::filesystem::path cache_path_;
  std::shared_ptr<internal::SharedPricingState> shared_;
};

// The built-in list, parsed anew. Fails only with kBundledCatalogInvalid.
Result<std::shared_ptr<const Catalog>> load_bundled_catalog();

// Start-up: the built-in list, or the cache file at `cache_path` when it holds a valid list
// whose updatedAt instant is not earlier. A missing, unreadable, oversized or invalid cache
// file is ignored silently and left on disk. Fails only when the built-in list is broken
// (kBundledCatalogInvalid), which stops start-up.
Result<PricingStore> load_pricing_state(std::filesystem::path cache_path);

// Makes a downloaded list the active one: parse, then under the write lock refuse an older
// list (kStaleCloudCatalog), write the bytes unchanged to "pricing-cache.json.part", rename
// it over the cache file and switch the state to "cloud" with no error. Any failure leaves
// the state and the cache file as they were; a file-system failure answers the system's text
// "{} (os error {})".
Status apply_cloud_catalog(const PricingStore& store, std::string_view bytes);

// Records a failed refresh in the state's error under the write lock. Does nothing when the
// lock is poisoned.
void record_refresh_error(const PricingStore& store, std::string message);

// Copies source and error and takes a reference to the active catalog. Never fails; a
// poisoned state is read all the same.
PricingSnapshot pricing_snapshot(const PricingStore& store);

// The path the cache is written through: `cache_path` with its extension "json" replaced by
// "json.part".
std::filesystem::path cache_part_path(const std::filesystem::path& cache_path);

}  // namespace zorvane::pricing

#endif  // ZORVANE_PRICING_PRICING_STATE_H_
