// The price catalog: its records, the strict reader and the validation every catalog passes.
//
// One format serves the built-in list, the cache file and a downloaded list. `parse_catalog`
// answers a catalog only after `validate_catalog` accepted it, and such a catalog is never
// changed afterwards: it is shared by reference between readers (pricing_state.h).
//
// Invariants of every catalog `parse_catalog` answers:
// - `source_urls` has at least one entry;
// - every id and alias is 1 to 160 bytes of a-z, 0-9, '-', '.', '_' and no name occurs twice;
// - every rate is finite and in [0, 1'000'000]; `cny_per_usd` in [0.01, 1000];
// - `updated_at` is an RFC 3339 date-time, so its instant always exists;
// - `off_peak_rates` and `peak_schedule` are both present or both absent; a present schedule
//   has at least one weekday and one hour range;
// - a model has at most 32 bands;
// - `model_index` finds every name.
//
// Plain value types; thread-compatible. A const Catalog may be read from any thread.
#ifndef ZORVANE_PRICING_CATALOG_H_
#define ZORVANE_PRICING_CATALOG_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/result.h"

namespace zorvane::pricing {

// The refusal texts of the catalog reader and of `validate_catalog`.
inline constexpr std::string_view kCatalogTooLarge = "价格清单超过 1 MB";
inline constexpr std::string_view kCatalogIncompatibleJson = "价格清单 JSON 格式不兼容";
inline constexpr std::string_view kCatalogInvalidTopLevel = "价格清单版本、来源或汇率无效";
inline constexpr std::string_view kModelInvalidPriceOrSource = "模型价格或官方来源无效";
inline constexpr std::string_view kModelInvalidName = "模型名称无效或别名重复";
inline constexpr std::string_view kPeakRulesIncomplete = "峰谷价格必须提供完整时段规则";
inline constexpr std::string_view kPeakRulesInvalid = "峰谷时间规则无效";
inline constexpr std::string_view kTooManyBands = "价格分档过多";
inline constexpr std::string_view kBandInvalid = "价格分档无效";

inline constexpr size_t kMaxCatalogBytes = 1'048'576;
inline constexpr size_t kMaxModels = 5'000;
inline constexpr size_t kMaxBands = 32;
inline constexpr size_t kMaxModelNameBytes = 160;
inline constexpr size_t kMaxVersionBytes = 128;
inline constexpr double kMaxRate = 1'000'000;

// Prices per 1,000,000 tokens in the model's currency. An absent optional price means the
// provider publishes none; receipts with such tokens stay unpriced.
struct Rates {
  double input = 0;
  std::optional<double> cached_input;
  std::optional<double> cache_write_input;
  double output = 0;

  bool operator==(const Rates&) const = default;
};

// When `rates` (peak) rather than `off_peak_rates` apply; all in UTC.
struct PeakSchedule {
  std::vector<uint32_t> weekdays;                        // 1 = Monday ... 7 = Sunday
  std::vector<std::pair<uint32_t, uint32_t>> utc_hours;  // [start, end)
  std::vector<std::string> excluded_dates;               // "%Y-%m-%d", off-peak all day

  bool operator==(const PeakSchedule&) const = default;
};

// Rates that replace a model's rates for receipts whose raw counts fall in the range.
// A minimum is inclusive (absent means 0), a maximum exclusive (absent means none).
struct RateBand {
  std::optional<int64_t> min_input_tokens;
  std::optional<int64_t> max_input_tokens;
  std::optional<int64_t> min_output_tokens;
  std::optional<int64_t> max_output_tokens;
  Rates rates;

  bool operator==(const RateBand&) const = default;
};

struct ModelPrice {
  std::string id;
  std::vector<std::string> aliases;
  std::string currency;    // "USD" or "CNY"
  std::string source_url;  // one of the catalog's source_urls, byte for byte
  Rates rates;
  std::optional<Rates> off_peak_rates;
  std::optional<PeakSchedule> peak_schedule;
  std::vector<RateBand> bands;
  std::optional<std::string> notes;  // free text, never used in pricing

  bool operator==(const ModelPrice&) const = default;
};

// Finds a model by its id or one of its aliases in one hash probe. Built once per catalog by
// `parse_catalog`; names are unique in a valid catalog, so a hit is the model a walk in
// catalog order would find first. The index remembers the storage of the model list it was
// built for, which a moved catalog keeps: a copied catalog does not use it (find_model then
// walks), and a catalog whose names are changed in place must build it again.
class ModelIndex {
 public:
  void build(const std::vector<ModelPrice>& models);
  // Whether the index was built for exactly this list (same storage, same length).
  bool serves(const std::vector<ModelPrice>& models) const {
    return owner_ == models.data() && size_ == models.size();
  }
  // Position of the model named `key`, or nullopt.
  std::optional<uint32_t> find(std::string_view key) const;

  bool operator==(const ModelIndex&) const { return true; }  // derived data, not content

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> positions_;
  const ModelPrice* owner_ = nullptr;
  size_t size_ = 0;
};

struct Catalog {
  uint32_t schema_version = 0;
  std::string product;
  std::string version;
  std::string updated_at;  // kept as written
  std::string currency;
  double cny_per_usd = 0;
  std::string pricing_mode;
  std::vector<std::string> source_urls;
  std::vector<ModelPrice> models;

  ModelIndex model_index;  // built by parse_catalog

  bool operator==(const Catalog&) const = default;
};

// The model whose id or alias equals `key` byte for byte, or nullptr. Uses the index when the
// catalog has one, else walks the models in catalog order (ids before aliases).
// The pointer lives as long as `catalog`.
const ModelPrice* find_model(const Catalog& catalog, std::string_view key);

// Reads, validates and indexes a catalog. Errors: one of the texts above. More than
// kMaxCatalogBytes is refused before any reading.
Result<Catalog> parse_catalog(std::string_view bytes);

// Every rule in its order; the first that fails answers its text.
Status validate_catalog(const Catalog& catalog);

// input and output, and the optional prices where present: not NaN, not infinite, in
// [0, 1'000'000] (negative zero counts as zero).
bool rates_are_valid(const Rates& rates);

}  // namespace zorvane::pricing

#endif  // ZORVANE_PRICING_CATALOG_H_
