// The strict reader of the catalog format: objects only, no unknown or repeated key, strict
// primitive types. Every refusal is the one text kCatalogIncompatibleJson; the reader's own
// description of the problem is of no use to the user and is dropped.
#include "pricing/catalog_reader_internal.h"

#include <array>
#include <cstdint>
#include <utility>

#include "util/json_read.h"

namespace zorvane::pricing::internal {

namespace {

using json::Value;

// A catalog nests five levels at most (catalog, models, model, bands, band, rates).
constexpr uint32_t kMaxDepth = 16;

// Binds each member of `object` to its key's slot in `keys`. Fails on a value that is not an
// object, an unknown key or a key given twice.
template <size_t N>
bool bind_members(const Value& object, const std::array<std::string_view, N>& keys,
                  std::array<const Value*, N>& slots) {
  // A non-object is refused here, so every caller also rejects an array or a primitive where an
  // object belongs.
  if (!object.is_object()) return false;
  // Slots start null, so an absent key stays null for the readers and a key's second occurrence
  // finds its slot already set: {"input":1,"input":2} fails.
  slots.fill(nullptr);
  for (const auto& [key, value] : object.members()) {
    size_t i = 0;
    while (i < N && keys[i] != key) ++i;
    if (i == N || slots[i] != nullptr) return false;
    slots[i] = &value;
  }
  return true;
}

// The shared primitive readers decide the types; their own error texts are dropped.
const json::ReadContext kContext(json::Source::kStoredText);

// `out` is assigned only when the read succeeded; on failure it keeps what it held.
template <typename T>
bool take(Result<T> read, T& out) {
  if (!read.ok()) return false;
  out = std::move(read).value();
  return true;
}

// A null pointer means the key was absent, so every key read through read_text or read_f64 is
// required.
bool read_text(const Value* v, std::string& out) {
  return v != nullptr && take(json::read_string(*v, kContext), out);
}

bool read_f64(const Value* v, double& out) {
  return v != nullptr && take(json::read_f64(*v, kContext), out);
}

// These take a reference, so callers must test a required slot for nullptr themselves.
bool read_u32(const Value& v, uint32_t& out) { return take(json::read_u32(v, kContext), out); }

bool read_i64(const Value& v, int64_t& out) { return take(json::read_i64(v, kContext), out); }

// Absent or null reads as none.
template <typename T, typename F>
bool read_nullable(const Value* v, std::optional<T>& out, F&& read) {
  // The reset comes first, so a present-but-null value and an absent key both end as nullopt,
  // whatever `out` held before.
  out.reset();
  if (v == nullptr || v->is_null()) return true;
  T value{};
  if (!read(*v, value)) return false;
  out = std::move(value);
  return true;
}

// Absent reads as empty; null is refused.
template <typename T, typename F>
bool read_list(const Value* v, std::vector<T>& out, F&& read) {
  // An absent key gives an empty list, but an explicit JSON null is not an array and is refused.
  out.clear();
  if (v == nullptr) return true;
  if (!v->is_array()) return false;
  // Items are read in place into the resized vector. A failing item leaves the list partly filled,
  // but the whole read then fails.
  out.resize(v->items().size());
  for (size_t i = 0; i < out.size(); ++i) {
    if (!read(v->items()[i], out[i])) return false;
  }
  return true;
}

// Adapts the pointer-taking read_text to the reference signature that read_list and read_nullable
// call.
bool read_text_item(const Value& v, std::string& out) { return read_text(&v, out); }

bool read_optional_f64(const Value* v, std::optional<double>& out) {
  return read_nullable(v, out, [](const Value& x, double& d) { return read_f64(&x, d); });
}

bool read_rates(const Value& v, Rates& out) {
  static constexpr std::array<std::string_view, 4> kKeys = {"input", "cachedInput",
                                                            "cacheWriteInput", "output"};
  std::array<const Value*, 4> f;
  return bind_members(v, kKeys, f) && read_f64(f[0], out.input) &&
         read_optional_f64(f[1], out.cached_input) &&
         read_optional_f64(f[2], out.cache_write_input) && read_f64(f[3], out.output);
}

bool read_hour_pair(const Value& v, std::pair<uint32_t, uint32_t>& out) {
  // An hour range is exactly a two-item array of unsigned integers, such as [9, 17]; the order of
  // the two is checked later by validation.
  return v.is_array() && v.items().size() == 2 && read_u32(v.items()[0], out.first) &&
         read_u32(v.items()[1], out.second);
}

bool read_peak_schedule(const Value& v, PeakSchedule& out) {
  static constexpr std::array<std::string_view, 3> kKeys = {"weekdays", "utcHours",
                                                            "excludedDates"};
  std::array<const Value*, 3> f;
  // weekdays and utcHours need the explicit nullptr test because read_list accepts absence, while
  // excludedDates may be left out. Empty lists pass here and are refused by validate_catalog.
  return bind_members(v, kKeys, f) && f[0] != nullptr && read_list(f[0], out.weekdays, read_u32) &&
         f[1] != nullptr && read_list(f[1], out.utc_hours, read_hour_pair) &&
         read_list(f[2], out.excluded_dates, read_text_item);
}

bool read_optional_i64(const Value* v, std::optional<int64_t>& out) {
  return read_nullable(v, out, read_i64);
}

bool read_band(const Value& v, RateBand& out) {
  static constexpr std::array<std::string_view, 5> kKeys = {
      "minInputTokens", "maxInputTokens", "minOutputTokens", "maxOutputTokens", "rates"};
  std::array<const Value*, 5> f;
  return bind_members(v, kKeys, f) && read_optional_i64(f[0], out.min_input_tokens) &&
         read_optional_i64(f[1], out.max_input_tokens) &&
         read_optional_i64(f[2], out.min_output_tokens) &&
         read_optional_i64(f[3], out.max_output_tokens) && f[4] != nullptr &&
         read_rates(*f[4], out.rates);
}

bool read_model(const Value& v, ModelPrice& out) {
  static constexpr std::array<std::string_view, 9> kKeys = {
      "id",           "aliases",      "currency", "sourceUrl", "rates",
      "offPeakRates", "peakSchedule", "bands",    "notes"};
  std::array<const Value*, 9> f;
  // id, currency, sourceUrl and rates are required. aliases and bands may be absent but not null,
  // and offPeakRates, peakSchedule and notes may be absent or null.
  return bind_members(v, kKeys, f) && read_text(f[0], out.id) &&
         read_list(f[1], out.aliases, read_text_item) && read_text(f[2], out.currency) &&
         read_text(f[3], out.source_url) && f[4] != nullptr && read_rates(*f[4], out.rates) &&
         read_nullable(f[5], out.off_peak_rates, read_rates) &&
         read_nullable(f[6], out.peak_schedule, read_peak_schedule) &&
         read_list(f[7], out.bands, read_band) && read_nullable(f[8], out.notes, read_text_item);
}

bool read_catalog_value(const Value& v, Catalog& out) {
  static constexpr std::array<std::string_view, 9> kKeys = {
      "schemaVersion", "product",     "version",    "updatedAt", "currency",
      "cnyPerUsd",     "pricingMode", "sourceUrls", "models"};
  std::array<const Value*, 9> f;
  // schemaVersion, sourceUrls and models are required through the explicit nullptr tests. The
  // string fields and cnyPerUsd are required through read_text and read_f64.
  return bind_members(v, kKeys, f) && f[0] != nullptr && read_u32(*f[0], out.schema_version) &&
         read_text(f[1], out.product) && read_text(f[2], out.version) &&
         read_text(f[3], out.updated_at) && read_text(f[4], out.currency) &&
         read_f64(f[5], out.cny_per_usd) && read_text(f[6], out.pricing_mode) && f[7] != nullptr &&
         read_list(f[7], out.source_urls, read_text_item) && f[8] != nullptr &&
         read_list(f[8], out.models, read_model);
}

}  // namespace

Result<Catalog> read_catalog(std::string_view bytes) {
  json::ParseOptions options;
  options.max_depth = kMaxDepth;
  json::ParseResult parsed = json::parse(bytes, options);
  Catalog catalog;
  // A parse failure and a shape failure give the same text, and the partly filled catalog is
  // dropped.
  if (!parsed.ok() || !read_catalog_value(*parsed.value, catalog)) {
    return make_error(std::string(kCatalogIncompatibleJson));
  }
  return catalog;
}

}  // namespace zorvane::pricing::internal
