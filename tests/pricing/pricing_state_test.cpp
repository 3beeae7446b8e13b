/*
 * Covers the pricing store's life cycle. Loading reads an optional cache file and uses it in place
 * of the built-in list when its updatedAt instant is equal or later. apply_cloud_catalog checks
 * downloaded bytes, writes them to a part file and renames that over the cache. pricing_snapshot
 * returns the catalog, source and last refresh error together. Copies of a store share one state,
 * snapshots keep their catalog alive after it is replaced, and a writer that throws under the lock
 * leaves the state readable but refusing writes.
 */
#include "pricing/pricing_state.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pricing/catalog_samples.h"
#include "pricing/equivalent_cost.h"
#include "pricing/pricing_state_internal.h"
#include "testing/testing.h"
#include "util/os_error.h"

namespace zorvane::pricing {
namespace {

namespace fs = std::filesystem;
using ::testing::MatchesRegex;
using zorvane::testing::read_file;
using zorvane::testing::TempDir;
using zorvane::testing::write_file;

// A snapshot carrying this version came from the built-in list.
constexpr std::string_view kBundledVersion = "multi-provider-standard-2026-09-30-r1";

// Unusable cache files still load successfully and fall back, so any load error fails the test.
PricingStore load(const fs::path& cache_path) {
  Result<PricingStore> store = load_pricing_state(cache_path);
  EXPECT_TRUE(store.ok());
  return std::move(store).value();
}

// The sample list at `updated_at`, with plain-1's input rate set to `input_rate`.
std::string sample_at(std::string_view updated_at, std::string_view input_rate = "1") {
  // The version is also set to updated_at, so a snapshot's version shows which list is active.
  std::string text = testing::sample_catalog(updated_at);
  text = testing::replace_once(
      std::move(text), R"("rates": {"input": 1, "cachedInput": 0.1)",
      std::string(R"("rates": {"input": )") + std::string(input_rate) + R"(, "cachedInput": 0.1)");
  return testing::replace_once(std::move(text), R"("version": "sample-1")",
                               std::string(R"("version": ")") + std::string(updated_at) + "\"");
}

// A million uncached plain-1 inputs with no stamp cost exactly the input rate sample_at wrote. -1
// stands in for any unpriced result so it cannot match an expected rate.
double plain_cost(const PricingSnapshot& snapshot) {
  EquivalentCost cost =
      equivalent_cost(*snapshot.catalog, "plain-1",
                      records::TokenUsage{1'000'000, 0, 0, 0, 0, 1'000'000}, std::nullopt);
  EXPECT_EQ(cost.status, CostStatus::kPriced);
  return cost.amount.value_or(-1);
}

TEST(PricingStateTest, SourceWordsAndPartPath) {
  EXPECT_EQ(pricing_source_word(PricingSource::kBundled), "bundled");
  EXPECT_EQ(pricing_source_word(PricingSource::kCache), "cache");
  EXPECT_EQ(pricing_source_word(PricingSource::kCloud), "cloud");
  // The part path ends in .json.part whether or not the cache path already ends in .json.
  EXPECT_EQ(cache_part_path("/d/pricing-cache.json"), fs::path("/d/pricing-cache.json.part"));
  EXPECT_EQ(cache_part_path("/d/cache"), fs::path("/d/cache.json.part"));
}

TEST(PricingStateTest, NoCacheFileUsesTheBuiltInList) {
  TempDir dir;
  PricingStore store = load(dir / "pricing-cache.json");
  PricingSnapshot snap = pricing_snapshot(store);
  EXPECT_EQ(snap.source, PricingSource::kBundled);
  EXPECT_FALSE(snap.error.has_value());
  ASSERT_NE(snap.catalog, nullptr);
  EXPECT_EQ(snap.catalog->version, kBundledVersion);
  EXPECT_EQ(snap.catalog->updated_at, "2026-09-30T00:00:00Z");
  EXPECT_EQ(store.cache_path(), dir / "pricing-cache.json");
  EXPECT_FALSE(fs::exists(dir / "pricing-cache.json"));
}

// Times compare as instants, offsets and fractions included, not as text. 00:00:01+00:02 is
// 23:58:01 UTC the day before, so it loses, while 20:00-04:00 the day before is the same instant
// and wins.
TEST(PricingStateTest, CacheIsChosenByUpdatedAtInstant) {
  struct Case {
    std::string updated_at;
    PricingSource source;
  };
  const std::vector<Case> cases = {
      {"2026-09-30T00:00:00Z", PricingSource::kCache},       // equal
      {"2026-09-30T08:00:00+08:00", PricingSource::kCache},  // equal instant, other offset
      {"2026-09-30T00:00:00.000000001Z", PricingSource::kCache},
      {"2027-01-01T00:00:00Z", PricingSource::kCache},
      {"2026-09-29T23:59:59Z", PricingSource::kBundled},  // a second older
      {"2026-09-30T00:00:01+00:02", PricingSource::kBundled},
      {"2026-09-29T23:59:59.999999999Z", PricingSource::kBundled},
      {"2026-09-29T20:00:00-04:00", PricingSource::kCache},  // equal instant
      // Far dates compare by their real instants too.
      {"2300-01-01T00:00:00Z", PricingSource::kCache},
      {"9999-12-31T23:59:59Z", PricingSource::kCache},
      {"1500-01-01T00:00:00Z", PricingSource::kBundled},
      {"0000-01-01T00:00:00Z", PricingSource::kBundled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.updated_at);
    TempDir dir;
    write_file(dir / "pricing-cache.json", sample_at(c.updated_at));
    PricingSnapshot snap = pricing_snapshot(load(dir / "pricing-cache.json"));
    EXPECT_EQ(snap.source, c.source);
    EXPECT_EQ(snap.catalog->version,
              c.source == PricingSource::kCache ? c.updated_at : std::string(kBundledVersion));
    EXPECT_FALSE(snap.error.has_value());
  }
}

// Each file listed falls back to the built-in list with no error shown and stays on disk byte for
// byte.
TEST(PricingStateTest, UnusableCacheFilesAreIgnoredAndKept) {
  std::string oversized = sample_at("2027-01-01T00:00:00Z");
  // The string is padded with spaces to one byte over the limit. Cutting it back to the limit
  // removes only padding, so at_limit still parses and shows the limit itself is allowed.
  oversized.append(kMaxCatalogBytes + 1 - oversized.size(), ' ');
  std::string at_limit = oversized.substr(0, kMaxCatalogBytes);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"one byte too large", oversized},
      {"wrong product",
       testing::replace_once(sample_at("2027-01-01T00:00:00Z"), "\"Zorvane\"", "\"Other\"")},
      {"unknown key", testing::replace_once(sample_at("2027-01-01T00:00:00Z"), "\"product\"",
                                            "\"extra\": 1, \"product\"")},
      {"not JSON", "garbage"},
      {"empty", ""},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    write_file(dir / "pricing-cache.json", bytes);
    PricingSnapshot snap = pricing_snapshot(load(dir / "pricing-cache.json"));
    EXPECT_EQ(snap.source, PricingSource::kBundled);
    EXPECT_FALSE(snap.error.has_value());
    EXPECT_EQ(read_file(dir / "pricing-cache.json"), bytes);
  }

  TempDir dir;
  write_file(dir / "pricing-cache.json", at_limit);
  EXPECT_EQ(pricing_snapshot(load(dir / "pricing-cache.json")).source, PricingSource::kCache);

  // A FIFO at the path must not block start-up waiting for a writer.
  TempDir fifo_dir;
  ASSERT_EQ(::mkfifo((fifo_dir / "pricing-cache.json").c_str(), 0600), 0);
  EXPECT_EQ(pricing_snapshot(load(fifo_dir / "pricing-cache.json")).source,
            PricingSource::kBundled);

  TempDir folder;
  // A folder at the cache path also counts as no usable cache.
  fs::create_directory(folder / "pricing-cache.json");
  EXPECT_EQ(pricing_snapshot(load(folder / "pricing-cache.json")).source, PricingSource::kBundled);
}

TEST(PricingStateTest, AcceptedDownloadIsCachedExactlyAndSurvivesARestart) {
  TempDir dir;
  const fs::path cache = dir / "nested" / "folder" / "pricing-cache.json";  // folder missing
  PricingStore store = load(cache);
  // A successful apply clears this error, as the checks after it show.
  record_refresh_error(store, "无法连接官网价格服务");
  ASSERT_EQ(pricing_snapshot(store).error, "无法连接官网价格服务");

  // Same updatedAt as the built-in list, odd spacing and CRLF kept as received.
  std::string bytes = sample_at("2026-09-30T00:00:00Z");
  // Turns each LF into CRLF. The search resumes two bytes on, past the new \r\n, so the inserted
  // \n is not matched again.
  for (size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 2)) {
    bytes.replace(at, 1, "\r\n");
  }
  bytes += "  \r\n";
  ASSERT_TRUE(apply_cloud_catalog(store, bytes).ok());
  PricingSnapshot snap = pricing_snapshot(store);
  EXPECT_EQ(snap.source, PricingSource::kCloud);
  EXPECT_FALSE(snap.error.has_value());
  EXPECT_EQ(snap.catalog->version, "2026-09-30T00:00:00Z");
  // The cache holds exactly the received bytes, CRLFs and trailing spaces included, and the part
  // file is gone.
  EXPECT_EQ(read_file(cache), bytes);
  EXPECT_FALSE(fs::exists(cache_part_path(cache)));

  // The same list again is accepted too (equal instant), and a link planted at the part
  // file's name does not carry it anywhere else.
  const fs::path victim = cache.parent_path() / "victim";
  write_file(victim, "precious");
  fs::create_symlink(victim, cache_part_path(cache));
  EXPECT_TRUE(apply_cloud_catalog(store, bytes).ok());
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_EQ(read_file(cache), bytes);

  // On a fresh load the written file is read back and reported as cache, not cloud.
  PricingSnapshot restarted = pricing_snapshot(load(cache));
  EXPECT_EQ(restarted.source, PricingSource::kCache);
  EXPECT_EQ(restarted.catalog->version, "2026-09-30T00:00:00Z");
}

// Each refused apply returns its message constant and leaves the active catalog, source, error,
// cache file and part path as they were. Staleness is judged against the active cache, so a list
// newer than the built-in one but older than the cache is still refused.
TEST(PricingStateTest, RefusedDownloadsChangeNothing) {
  TempDir dir;
  const fs::path cache = dir / "pricing-cache.json";
  const std::string newer = sample_at("2026-10-02T00:00:00Z");
  write_file(cache, newer);
  PricingStore store = load(cache);
  PricingSnapshot before = pricing_snapshot(store);
  ASSERT_EQ(before.source, PricingSource::kCache);

  struct Case {
    std::string name;
    std::string bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a second older", sample_at("2026-10-01T23:59:59Z"), std::string(kStaleCloudCatalog)},
      {"older than the active cache, newer than the built-in list",
       sample_at("2026-10-01T00:00:00Z"), std::string(kStaleCloudCatalog)},
      {"dated 1500", sample_at("1500-01-01T00:00:00Z"), std::string(kStaleCloudCatalog)},
      {"not JSON", "<html>", std::string(kCatalogIncompatibleJson)},
      {"too large", std::string(kMaxCatalogBytes + 1, ' '), std::string(kCatalogTooLarge)},
      {"bad version",
       testing::replace_once(sample_at("2027-01-01T00:00:00Z"), "\"schemaVersion\": 1",
                             "\"schemaVersion\": 2"),
       std::string(kCatalogInvalidTopLevel)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status status = apply_cloud_catalog(store, c.bytes);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, c.message);
    PricingSnapshot after = pricing_snapshot(store);
    EXPECT_EQ(after.source, PricingSource::kCache);
    EXPECT_EQ(after.catalog, before.catalog);
    EXPECT_FALSE(after.error.has_value());  // the refresh records errors, not this call
    EXPECT_EQ(read_file(cache), newer);
    EXPECT_FALSE(fs::exists(cache_part_path(cache)));
  }
}

TEST(PricingStateTest, FileSystemFailuresKeepTheOldCacheAndCatalog) {
  const std::string bytes = sample_at("2027-01-01T00:00:00Z");

  {  // The rename fails: a folder stands at the cache path.
    TempDir dir;
    const fs::path cache = dir / "pricing-cache.json";
    PricingStore store = load(cache);
    // Renaming the part file onto this non-empty folder fails with EISDIR, leaving the part file
    // behind and the built-in list active.
    fs::create_directories(cache / "held");
    PricingSnapshot before = pricing_snapshot(store);
    Status status = apply_cloud_catalog(store, bytes);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, os_error_text(EISDIR));
    EXPECT_EQ(read_file(cache_part_path(cache)), bytes);  // left behind
    EXPECT_TRUE(fs::is_directory(cache / "held"));
    EXPECT_EQ(pricing_snapshot(store).catalog, before.catalog);
    EXPECT_EQ(pricing_snapshot(store).source, PricingSource::kBundled);
  }
  {  // The part file cannot be written: a folder stands at its path.
    TempDir dir;
    const fs::path cache = dir / "pricing-cache.json";
    write_file(cache, sample_at("2026-10-01T00:00:00Z"));
    PricingStore store = load(cache);
    fs::create_directory(cache_part_path(cache));
    Status status = apply_cloud_catalog(store, bytes);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, os_error_text(EISDIR));
    EXPECT_EQ(read_file(cache), sample_at("2026-10-01T00:00:00Z"));
    EXPECT_EQ(pricing_snapshot(store).source, PricingSource::kCache);
  }
  {  // The folder cannot be made: a file stands where it should be.
    TempDir dir;
    write_file(dir / "blocker", "x");
    PricingStore store = load(dir / "blocker" / "pricing-cache.json");
    Status status = apply_cloud_catalog(store, bytes);
    ASSERT_FALSE(status.ok());
    // Only the form is checked: some text followed by the OS error number in parentheses.
    EXPECT_THAT(status.error().message, MatchesRegex(".+ \\(os error [0-9]+\\)"));
    EXPECT_EQ(pricing_snapshot(store).source, PricingSource::kBundled);
  }
}

// Snapshots hold their catalog by shared pointer. After a copy of the store installs a newer list,
// the store sees it, while the old snapshot still prices at input rate 1. A use_count of 1 shows
// the state dropped the old catalog and only the snapshot keeps it.
TEST(PricingStateTest, SnapshotKeepsPricingWithItsCatalog) {
  TempDir dir;
  PricingStore store = load(dir / "pricing-cache.json");
  ASSERT_TRUE(apply_cloud_catalog(store, sample_at("2026-10-01T00:00:00Z", "1")).ok());
  PricingSnapshot old_snapshot = pricing_snapshot(store);
  PricingStore copy = store;  // copies share the state
  ASSERT_TRUE(apply_cloud_catalog(copy, sample_at("2026-10-02T00:00:00Z", "3")).ok());
  PricingSnapshot new_snapshot = pricing_snapshot(store);

  EXPECT_EQ(plain_cost(old_snapshot), 1.0);
  EXPECT_EQ(plain_cost(new_snapshot), 3.0);
  EXPECT_EQ(old_snapshot.catalog->version, "2026-10-01T00:00:00Z");
  EXPECT_EQ(new_snapshot.catalog->version, "2026-10-02T00:00:00Z");
  EXPECT_EQ(old_snapshot.catalog.use_count(), 1);  // released by the state, kept by the snapshot
}

// A writer that throws under the write lock becomes kPricingLockFailed, and its partial change
// stays visible. Later applies return the same error without touching disk, record_refresh_error
// leaves the error as it was, and snapshots still work.
TEST(PricingStateTest, AFailedWriterPoisonsTheState) {
  TempDir dir;
  const fs::path cache = dir / "pricing-cache.json";
  PricingStore store = load(cache);
  record_refresh_error(store, "before");

  // run_under_write_lock hands the callback the mutable state while holding the lock.
  Status failed = internal::run_under_write_lock(store, [](PricingState& state) -> Status {
    state.error = "half written";
    throw std::runtime_error("fault while holding the lock");
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, kPricingLockFailed);

  Status later = apply_cloud_catalog(store, sample_at("2027-01-01T00:00:00Z"));
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error().message, kPricingLockFailed);
  EXPECT_FALSE(fs::exists(cache));
  EXPECT_FALSE(fs::exists(cache_part_path(cache)));

  record_refresh_error(store, "skipped");
  PricingSnapshot snap = pricing_snapshot(store);  // still readable
  EXPECT_EQ(snap.error, "half written");
  EXPECT_EQ(snap.source, PricingSource::kBundled);
  EXPECT_EQ(snap.catalog->version, kBundledVersion);

  // Another run's state is not affected.
  PricingStore fresh = load(cache);
  EXPECT_TRUE(apply_cloud_catalog(fresh, sample_at("2027-01-01T00:00:00Z")).ok());
}

// Three readers take snapshots while twenty applies replace the catalog. Each snapshot must pair
// its source with a matching version, so a source from one state beside a catalog from another
// counts as bad.
TEST(PricingStateTest, ReadersSeeWholeStatesWhileWritersReplace) {
  TempDir dir;
  PricingStore store = load(dir / "pricing-cache.json");
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        PricingSnapshot snap = pricing_snapshot(store);
        bool bundled =
            snap.source == PricingSource::kBundled && snap.catalog->version == kBundledVersion;
        bool cloud =
            snap.source == PricingSource::kCloud && snap.catalog->version.rfind("2026-1", 0) == 0;
        if (!bundled && !cloud) ++bad;
      }
    });
  }
  // Days 10 to 29 all have two digits, so each stamp is well formed and newer than the last, and
  // every apply should be accepted.
  for (int day = 10; day < 30; ++day) {
    std::string at = "2026-10-" + std::to_string(day) + "T00:00:00Z";
    EXPECT_TRUE(apply_cloud_catalog(store, sample_at(at)).ok()) << at;
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(pricing_snapshot(store).catalog->version, "2026-10-29T00:00:00Z");
}

}  // namespace
}  // namespace zorvane::pricing
