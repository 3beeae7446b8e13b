#include "pricing/pricing_state.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "pricing/bundled_catalog.h"
#include "pricing/pricing_state_internal.h"
#include "util/file_io.h"
#include "util/os_error.h"
#include "util/rfc3339.h"

namespace zorvane::pricing {

namespace {

// The instant of updatedAt as whole seconds and nanoseconds, exact for every year. A valid
// catalog's updatedAt always has one; anything else sorts first.
std::pair<std::chrono::sys_seconds, uint32_t> instant_of(const Catalog& catalog) {
  std::optional<rfc3339::Timestamp> at = rfc3339::parse(catalog.updated_at);
  if (!at.has_value()) return {std::chrono::sys_seconds::min(), 0};
  return {at->utc_seconds, at->subsecond_nanos};
}

// The cache file's bytes, at most one byte more than a catalog may have (so an oversized file
// is still refused by the catalog's size test without being held whole), or nullopt when it
// cannot be read. Only a regular file is read: a FIFO or device at the path would otherwise
// block start-up.
std::optional<std::string> read_cache_file(const std::filesystem::path& path) {
  Result<std::string> bytes = read_file(path, kMaxCatalogBytes + 1);
  if (!bytes.ok()) return std::nullopt;
  return std::move(bytes).value();
}

// Through the ".part" file, so the cache file is always either the old list or the whole new one.
Status write_cache_file(const std::filesystem::path& cache_path, std::string_view bytes) {
  std::filesystem::path parent = cache_path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return os_error(ec.value());
  }
  return write_atomically(cache_path, cache_part_path(cache_path), bytes);
}

}  // namespace

std::string_view pricing_source_word(PricingSource source) {
  switch (source) {
    case PricingSource::kBundled:
      return "bundled";
    case PricingSource::kCache:
      return "cache";
    case PricingSource::kCloud:
      return "cloud";
  }
  return "bundled";
}

PricingStore::PricingStore(std::filesystem::path cache_path,
                           std::shared_ptr<internal::SharedPricingState> shared)
    : cache_path_(std::move(cache_path)), shared_(std::move(shared)) {}

PricingStore PricingStoreAccess::make(std::filesystem::path cache_path, PricingState state) {
  auto shared = std::make_shared<internal::SharedPricingState>();
  shared->state = std::move(state);
  return PricingStore(std::move(cache_path), std::move(shared));
}

std::filesystem::path cache_part_path(const std::filesystem::path& cache_path) {
  std::filesystem::path part = cache_path;
  part.replace_extension(".json.part");
  return part;
}

Result<std::shared_ptr<const Catalog>> load_bundled_catalog() {
  Result<Catalog> bundled = parse_catalog(bundled_catalog_bytes());
  if (!bundled.ok()) return make_error(std::string(kBundledCatalogInvalid));
  return std::shared_ptr<const Catalog>(std::make_shared<Catalog>(std::move(bundled).value()));
}

Result<PricingStore> load_pricing_state(std::filesystem::path cache_path) {
  ZV_ASSIGN_OR_RETURN(std::shared_ptr<const Catalog> bundled, load_bundled_catalog());
  PricingState state;
  state.source = PricingSource::kBundled;
  state.catalog = std::move(bundled);
  // Nothing about the cache file is reported: whatever is wrong with it, the built-in list
  // stays active and the file stays on disk.
  if (std::optional<std::string> bytes = read_cache_file(cache_path)) {
    Result<Catalog> cached = parse_catalog(*bytes);
    if (cached.ok() && instant_of(*cached) >= instant_of(*state.catalog)) {
      state.source = PricingSource::kCache;
      state.catalog = std::make_shared<Catalog>(std::move(cached).value());
    }
  }
  return PricingStoreAccess::make(std::move(cache_path), std::move(state));
}

namespace internal {

Status run_under_write_lock(const PricingStore& store,
                            const std::function<Status(PricingState&)>& write) {
  SharedPricingState& shared = PricingStoreAccess::shared(store);
  try {
    // A writer that throws may leave the state half changed: the guard it unwinds through
    // poisons the lock, so no later writer builds on it.
    PoisonMutex::Guard guard(shared.mu);
    if (guard.poisoned()) return make_error(std::string(kPricingLockFailed));
    return write(shared.state);
  } catch (...) {
    return make_error(std::string(kPricingLockFailed));
  }
}

}  // namespace internal

Status apply_cloud_catalog(const PricingStore& store, std::string_view bytes) {
  ZV_ASSIGN_OR_RETURN(Catalog parsed, parse_catalog(bytes));
  auto catalog = std::make_shared<const Catalog>(std::move(parsed));
  return internal::run_under_write_lock(store, [&](PricingState& state) -> Status {
    if (instant_of(*catalog) < instant_of(*state.catalog)) {
      return make_error(std::string(kStaleCloudCatalog));
    }
    ZV_RETURN_IF_ERROR(write_cache_file(store.cache_path(), bytes));
    state.source = PricingSource::kCloud;
    state.error.reset();
    state.catalog = catalog;
    return {};
  });
}

void record_refresh_error(const PricingStore& store, std::string message) {
  // A poisoned state keeps its last error; the refresh answers its failure all the same.
  (void)internal::run_under_write_lock(store, [&](PricingState& state) -> Status {
    state.error = std::move(message);
    return {};
  });
}

PricingSnapshot pricing_snapshot(const PricingStore& store) {
  internal::SharedPricingState& shared = PricingStoreAccess::shared(store);
  PoisonMutex::ReadGuard guard(shared.mu);
  return PricingSnapshot{shared.state.source, shared.state.error, shared.state.catalog};
}

}  // namespace zorvane::pricing
