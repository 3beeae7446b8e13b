/*
 * Checks a catalog that the internal reader built from JSON, then gives it a name index for
 * lookups. parse_catalog refuses oversized bytes, reads them and runs validate_catalog before it
 * builds model_index, so only an accepted catalog gets an index. validate_catalog checks the
 * top-level fields, then each model in order, and answers the text of the first rule that fails.
 * find_model uses the index only when it was built for this very models vector, and otherwise
 * walks the list.
 */
#include "pricing/catalog.h"

#include <chrono>
#include <cmath>
#include <unordered_set>

#include "pricing/catalog_reader_internal.h"
#include "pricing/source_url.h"
#include "util/product_info.h"
#include "util/rfc3339.h"

namespace zorvane::pricing {

namespace {

Status fail(std::string_view message) { return make_error(std::string(message)); }

// std::isfinite refuses NaN and both infinities. Negative zero passes because -0.0 >= 0 is true,
// so it counts as a zero price.
bool rate_is_valid(double rate) { return std::isfinite(rate) && rate >= 0 && rate <= kMaxRate; }

bool optional_rate_is_valid(const std::optional<double>& rate) {
  return !rate.has_value() || rate_is_valid(*rate);
}

// Reads n digits from `s` at `pos`, 1 <= count of digits <= max_digits.
bool read_number(std::string_view s, size_t& pos, size_t min_digits, size_t max_digits, int& out) {
  // Reading stops at max_digits, at a non-digit or at the end, and leaves pos after the last digit
  // read. For "20245-1-1" the year reads 2024, and the caller then refuses '5' as the separator.
  size_t start = pos;
  out = 0;
  while (pos < s.size() && pos - start < max_digits && s[pos] >= '0' && s[pos] <= '9') {
    out = out * 10 + (s[pos] - '0');
    ++pos;
  }
  return pos - start >= min_digits;
}

// A calendar date written year-month-day with a four-digit year and a month and day of one or
// two digits, as "%Y-%m-%d" reads; the day must exist.
bool is_calendar_date(std::string_view s) {
  size_t pos = 0;
  int year = 0, month = 0, day = 0;
  if (!read_number(s, pos, 4, 4, year) || pos >= s.size() || s[pos++] != '-' ||
      !read_number(s, pos, 1, 2, month) || pos >= s.size() || s[pos++] != '-' ||
      !read_number(s, pos, 1, 2, day) || pos != s.size()) {
    return false;
  }
  // ok() is false for month 0 or 13 and for a day past the month's end, with leap years counted: a
  // 30th of February always fails, and a 29th fails outside leap years.
  return std::chrono::year_month_day(std::chrono::year(year),
                                     std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day)))
      .ok();
}

bool top_level_is_valid(const Catalog& c) {
  if (c.schema_version != 1 || c.product != product::kName || c.currency != "USD" ||
      c.pricing_mode != "standard") {
    return false;
  }
  if (c.version.empty() || c.version.size() > kMaxVersionBytes) return false;
  if (!rfc3339::parse(c.updated_at).has_value()) return false;
  // equivalent_cost divides CNY rates by this value, so the lower bound keeps that division away
  // from zero.
  if (!std::isfinite(c.cny_per_usd) || c.cny_per_usd < 0.01 || c.cny_per_usd > 1000) {
    return false;
  }
  if (c.source_urls.empty()) return false;
  for (const std::string& url : c.source_urls) {
    if (!is_allowed_source_url_text(url)) return false;
  }
  return !c.models.empty() && c.models.size() <= kMaxModels;
}

bool price_and_source_are_valid(const Catalog& c, const ModelPrice& m) {
  if (m.currency != "USD" && m.currency != "CNY") return false;
  if (!rates_are_valid(m.rates)) return false;
  if (!is_allowed_source_url_text(m.source_url)) return false;
  bool listed = false;
  // A model's URL must equal one of the catalog-level URLs byte for byte; nothing is normalised.
  for (const std::string& url : c.source_urls) listed = listed || url == m.source_url;
  if (!listed) return false;
  return !m.off_peak_rates.has_value() || rates_are_valid(*m.off_peak_rates);
}

bool name_is_valid(std::string_view name) {
  // Only lower-case ASCII is allowed. match_model lower-cases a queried name before lookup, so a
  // query in any casing can reach these names.
  if (name.empty() || name.size() > kMaxModelNameBytes) return false;
  for (char ch : name) {
    bool ok =
        (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == '_';
    if (!ok) return false;
  }
  return true;
}

bool schedule_is_valid(const PeakSchedule& s) {
  if (s.weekdays.empty() || s.utc_hours.empty()) return false;
  for (uint32_t day : s.weekdays) {
    if (day < 1 || day > 7) return false;
  }
  for (const auto& [start, end] : s.utc_hours) {
    // Ranges cannot wrap past midnight: [22, 24) is accepted, while [22, 2) and the empty [9, 9)
    // are refused.
    if (!(start < end && end <= 24)) return false;
  }
  for (const std::string& date : s.excluded_dates) {
    if (!is_calendar_date(date)) return false;
  }
  return true;
}

bool bounds_are_valid(const std::optional<int64_t>& min, const std::optional<int64_t>& max) {
  if (min.has_value() && *min < 0) return false;
  // A maximum must exceed the minimum, or 0 when no minimum is given. Min 100 with max 100 is
  // refused, and so is max 0 alone, since neither band could match any count.
  return !max.has_value() || *max > min.value_or(0);
}

bool band_is_valid(const RateBand& b) {
  return rates_are_valid(b.rates) && bounds_are_valid(b.min_input_tokens, b.max_input_tokens) &&
         bounds_are_valid(b.min_output_tokens, b.max_output_tokens);
}

}  // namespace

bool rates_are_valid(const Rates& rates) {
  return rate_is_valid(rates.input) && optional_rate_is_valid(rates.cached_input) &&
         optional_rate_is_valid(rates.cache_write_input) && rate_is_valid(rates.output);
}

Status validate_catalog(const Catalog& catalog) {
  if (!top_level_is_valid(catalog)) return fail(kCatalogInvalidTopLevel);

  // Views into the catalog's own strings; the catalog outlives this call.
  std::unordered_set<std::string_view> names;
  names.reserve(catalog.models.size() * 2);
  auto add_name = [&](std::string_view name) {
    // insert fails on a name already seen, so duplicates are caught across the ids and aliases of
    // all models, including an alias equal to its own model's id.
    return name_is_valid(name) && names.insert(name).second;
  };
  for (const ModelPrice& model : catalog.models) {
    if (!price_and_source_are_valid(catalog, model)) return fail(kModelInvalidPriceOrSource);
    if (!add_name(model.id)) return fail(kModelInvalidName);
    for (const std::string& alias : model.aliases) {
      if (!add_name(alias)) return fail(kModelInvalidName);
    }
    if (model.off_peak_rates.has_value() != model.peak_schedule.has_value()) {
      return fail(kPeakRulesIncomplete);
    }
    if (model.peak_schedule.has_value() && !schedule_is_valid(*model.peak_schedule)) {
      return fail(kPeakRulesInvalid);
    }
    if (model.bands.size() > kMaxBands) return fail(kTooManyBands);
    for (const RateBand& band : model.bands) {
      if (!band_is_valid(band)) return fail(kBandInvalid);
    }
  }
  return {};
}

Result<Catalog> parse_catalog(std::string_view bytes) {
  if (bytes.size() > kMaxCatalogBytes) return make_error(std::string(kCatalogTooLarge));
  ZV_ASSIGN_OR_RETURN(Catalog catalog, internal::read_catalog(bytes));
  ZV_RETURN_IF_ERROR(validate_catalog(catalog));
  // The Catalog is then returned by value. Moving its models vector keeps the buffer the index
  // recorded, so the caller's catalog still passes serves().
  catalog.model_index.build(catalog.models);
  return catalog;
}

void ModelIndex::build(const std::vector<ModelPrice>& models) {
  positions_.clear();
  positions_.reserve(models.size() * 2);
  for (size_t i = 0; i < models.size(); ++i) {
    // emplace keeps the first holder of a name, as a walk in catalog order would.
    positions_.emplace(models[i].id, static_cast<uint32_t>(i));
    for (const std::string& alias : models[i].aliases) {
      positions_.emplace(alias, static_cast<uint32_t>(i));
    }
  }
  // serves() compares these with a later vector; a copied vector has other storage and fails the
  // test.
  owner_ = models.data();
  size_ = models.size();
}

std::optional<uint32_t> ModelIndex::find(std::string_view key) const {
  // The transparent Hash and std::equal_to<> let the map search with a string_view without
  // building a std::string.
  auto it = positions_.find(key);
  if (it == positions_.end()) return std::nullopt;
  return it->second;
}

const ModelPrice* find_model(const Catalog& catalog, std::string_view key) {
  if (catalog.model_index.serves(catalog.models)) {
    std::optional<uint32_t> at = catalog.model_index.find(key);
    return at.has_value() ? &catalog.models[*at] : nullptr;
  }
  // This walk serves a catalog whose index does not fit this list, such as a copy or a catalog
  // never built by parse_catalog. It checks each model's id before its aliases.
  for (const ModelPrice& model : catalog.models) {
    if (model.id == key) return &model;
    for (const std::string& alias : model.aliases) {
      if (alias == key) return &model;
    }
  }
  return nullptr;
}

}  // namespace zorvane::pricing
