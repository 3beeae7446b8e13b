#include "pricing/pricing_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "pricing/bundled_catalog.h"
#include "pricing/pricing_state_internal.h"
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

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  // Closes now and reports the close's own failure.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// The cache file's bytes, at most one byte more than a catalog may have (so an oversized file
// is still refused by the catalog's size test without being held whole), or nullopt when it
// cannot be read. Only a regular file is read: a FIFO or device at the path would otherwise
// block start-up.
std::optional<std::string> read_cache_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  FileCloser closer(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  while (bytes.size() <= kMaxCatalogBytes) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Writes the bytes through the ".part" file and renames it over the cache file. The part file
// is synced before the rename, so the cache file is always either the old list or the whole
// new one.
Status write_cache_file(const std::filesystem::path& cache_path, std::string_view bytes) {
  std::filesystem::path parent = cache_path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return os_error(ec.value());
  }
  std::filesystem::path part = cache_part_path(cache_path);
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return os_error(errno);
  FileCloser closer(fd);
  ZV_RETURN_IF_ERROR(write_all(fd, bytes));
  if (::fsync(fd) != 0) return os_error(errno);
  if (closer.close() != 0) return os_error(errno);
  if (::rename(part.c_str(), cache_path.c_str()) != 0) return os_error(errno);
  return {};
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
