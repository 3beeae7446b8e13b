/*
 * Prices one token-usage receipt in USD against a catalog. match_model turns a free-form model
 * name into a lower-case catalog key and finds its price, and ModelMatcher caches those matches
 * per name. equivalent_cost then checks the counts and picks rates by time of day, then by the
 * first matching band. It converts CNY rates with cny_per_usd and sums the per-million-token
 * prices. A step that cannot go on answers a status with no amount.
 */
#include "pricing/equivalent_cost.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <limits>

#include "util/rfc3339.h"
#include "util/text.h"

namespace zorvane::pricing {

namespace {

using records::TokenUsage;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The part of a name that its key is made of: trimmed, after the last '/', before the first
// '['. Lower-casing ASCII letters moves no byte, so it can come last.
std::string_view key_part(std::string_view name) {
  // For "  vendor/Model-X[beta] ", trimming, cutting after the last '/' and cutting before the '['
  // leave "Model-X", which match_model lower-cases to "model-x".
  std::string_view t = text::trim(name);
  size_t slash = t.rfind('/');
  if (slash != std::string_view::npos) t.remove_prefix(slash + 1);
  size_t bracket = t.find('[');
  if (bracket != std::string_view::npos) t = t.substr(0, bracket);
  return t;
}

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t sum = 0;
  // Callers pass only non-negative counts, so an overflow goes upward. The maximum then exceeds
  // any input count, and the usage is refused.
  if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<int64_t>::max();
  return sum;
}

// Deepseek logs may count cached input beside input rather than inside it; the counts then
// add up to the total only when read that way.
bool is_separate_cache_form(bool deepseek, const TokenUsage& u) {
  // The separate form needs more cached than plain input and no cache writes. Example: input 100,
  // cached 300, output 50 and total 450 add up as 100 + 300 + 50, so 100 is the uncached part.
  if (!deepseek || u.input_tokens < 0 || u.cached_input_tokens <= u.input_tokens ||
      u.cache_write_input_tokens != 0) {
    return false;
  }
  int64_t sum = 0;
  if (__builtin_add_overflow(u.input_tokens, u.cached_input_tokens, &sum) ||
      __builtin_add_overflow(sum, u.output_tokens, &sum)) {
    return false;
  }
  return sum == u.total_tokens;
}

bool has_negative_count(const TokenUsage& u) {
  return u.input_tokens < 0 || u.cached_input_tokens < 0 || u.cache_write_input_tokens < 0 ||
         u.output_tokens < 0 || u.reasoning_output_tokens < 0 || u.total_tokens < 0;
}

// Whether `at` is in the schedule's peak time, all in UTC.
bool is_peak(const PeakSchedule& schedule, std::chrono::sys_seconds at) {
  using namespace std::chrono;
  sys_days day = floor<days>(at);
  unsigned weekday = std::chrono::weekday(day).iso_encoding();
  bool peak_day = false;
  for (uint32_t d : schedule.weekdays) peak_day = peak_day || d == weekday;
  if (!peak_day) return false;
  // This is the whole hours since UTC midnight, 0 to 23. 09:30 on a Monday is hour 9, which
  // weekday 1 with a range [9, 17) makes peak.
  auto hour = static_cast<uint32_t>(floor<hours>(at - day).count());
  bool peak_hour = false;
  for (const auto& [start, end] : schedule.utc_hours) {
    peak_hour = peak_hour || (start <= hour && hour < end);
  }
  if (!peak_hour) return false;
  if (schedule.excluded_dates.empty()) return true;
  year_month_day ymd(day);
  std::array<char, 32> buffer;
  // The day is written zero-padded, and excluded dates are compared with this text byte for byte.
  int n =
      std::snprintf(buffer.data(), buffer.size(), "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                    static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  std::string_view date(buffer.data(), static_cast<size_t>(n));
  for (const std::string& excluded : schedule.excluded_dates) {
    if (excluded == date) return false;
  }
  return true;
}

const Rates& time_of_day_rates(const ModelPrice& model, std::optional<std::string_view> at) {
  if (!model.off_peak_rates.has_value() || !model.peak_schedule.has_value() || !at.has_value()) {
    return model.rates;
  }
  std::optional<rfc3339::Timestamp> parsed = rfc3339::parse(*at);
  // Peak rates are the fallback: they apply without a schedule, without a timestamp and when the
  // timestamp does not parse.
  if (!parsed.has_value() || is_peak(*model.peak_schedule, parsed->utc_seconds)) {
    return model.rates;
  }
  return *model.off_peak_rates;
}

bool band_matches(const RateBand& band, int64_t input, int64_t output) {
  // With input min 1000 and max 5000, counts 999 and 5000 miss, while 1000 to 4999 match.
  return (!band.min_input_tokens || input >= *band.min_input_tokens) &&
         (!band.max_input_tokens || input < *band.max_input_tokens) &&
         (!band.min_output_tokens || output >= *band.min_output_tokens) &&
         (!band.max_output_tokens || output < *band.max_output_tokens);
}

EquivalentCost unpriced(CostStatus status) { return EquivalentCost{std::nullopt, status}; }

}  // namespace

std::string_view cost_status_word(CostStatus status) {
  switch (status) {
    case CostStatus::kPriced:
      return "priced";
    case CostStatus::kUnknownModel:
      return "unknownModel";
    case CostStatus::kInvalidUsage:
      return "invalidUsage";
    case CostStatus::kUnsupportedCachePricing:
      return "unsupportedCachePricing";
  }
  return "unknownModel";
}

ModelMatch match_model(const Catalog& catalog, std::optional<std::string_view> model) {
  ModelMatch match;
  if (!model.has_value()) return match;
  // The key is built in a stack buffer: a name longer than any catalog name cannot match, but
  // it still counts as a deepseek name for the usage checks.
  std::string_view part = key_part(*model);
  constexpr std::string_view kDeepseek = "deepseek-";
  match.deepseek = part.size() >= kDeepseek.size() &&
                   text::equals_ignore_ascii_case(part.substr(0, kDeepseek.size()), kDeepseek);
  // Catalog names are at most kMaxModelNameBytes long, so a longer key cannot match and the lookup
  // is skipped; this also keeps the copy inside key_buffer.
  if (part.size() > kMaxModelNameBytes) return match;
  std::array<char, kMaxModelNameBytes> key_buffer;
  for (size_t i = 0; i < part.size(); ++i) key_buffer[i] = ascii_lower(part[i]);
  match.price = find_model(catalog, std::string_view(key_buffer.data(), part.size()));
  return match;
}

const ModelMatch& ModelMatcher::match(std::optional<std::string_view> model) {
  constexpr size_t kRecentNames = 16;
  if (!model.has_value()) return unnamed_;
  for (const Recent& recent : recent_) {
    if (recent.name == *model) return *recent.match;
  }
  auto found = by_name_.find(*model);
  if (found == by_name_.end()) {
    found = by_name_.emplace(std::string(*model), match_model(catalog_, model)).first;
    // Only the first 16 distinct names enter recent_. It holds a view of the map's key and a
    // pointer to its value, so by_name_ must keep its entries at fixed addresses as it grows.
    if (recent_.size() < kRecentNames) recent_.push_back({found->first, &found->second});
  }
  return found->second;
}

EquivalentCost equivalent_cost(const Catalog& catalog, std::optional<std::string_view> model,
                               const TokenUsage& usage, std::optional<std::string_view> at) {
  return equivalent_cost(catalog, match_model(catalog, model), usage, at);
}

EquivalentCost equivalent_cost(const Catalog& catalog, const ModelMatch& model,
                               const TokenUsage& usage, std::optional<std::string_view> at) {
  // The form is decided before the negative check, but is_separate_cache_form refuses a negative
  // input by itself.
  bool separate_cache = is_separate_cache_form(model.deepseek, usage);

  if (has_negative_count(usage)) return unpriced(CostStatus::kInvalidUsage);
  // Cache counts are part of input unless the separate form applies. Input 100, cached 80 and
  // writes 30 give 110 > 100, which is invalidUsage; saturation keeps huge counts from wrapping
  // negative.
  if (!separate_cache && saturating_add(usage.cached_input_tokens, usage.cache_write_input_tokens) >
                             usage.input_tokens) {
    return unpriced(CostStatus::kInvalidUsage);
  }

  const ModelPrice* price = model.price;
  if (price == nullptr) return unpriced(CostStatus::kUnknownModel);

  const Rates* chosen = &time_of_day_rates(*price, at);
  // The first band that matches, in catalog order, replaces the time-of-day rates entirely.
  for (const RateBand& band : price->bands) {
    if (band_matches(band, usage.input_tokens, usage.output_tokens)) {
      chosen = &band.rates;
      break;
    }
  }

  Rates rates = *chosen;
  // With cny_per_usd 7.2, an input rate of 14.4 CNY becomes 2 USD per million tokens. The
  // conversion works on a copy, so the shared catalog is unchanged.
  if (price->currency == "CNY") {
    rates.input /= catalog.cny_per_usd;
    rates.output /= catalog.cny_per_usd;
    if (rates.cached_input) *rates.cached_input /= catalog.cny_per_usd;
    if (rates.cache_write_input) *rates.cache_write_input /= catalog.cny_per_usd;
  }

  // A missing cache price matters only when such tokens are present; a receipt with no cached
  // tokens prices fine without one.
  if ((usage.cached_input_tokens > 0 && !rates.cached_input) ||
      (usage.cache_write_input_tokens > 0 && !rates.cache_write_input)) {
    return unpriced(CostStatus::kUnsupportedCachePricing);
  }

  int64_t uncached = separate_cache ? usage.input_tokens
                                    : usage.input_tokens - usage.cached_input_tokens -
                                          usage.cache_write_input_tokens;
  // Example with input 1000, cached 400 and writes 100 (500 uncached), output 200, and rates 2,
  // 0.5, 2.5 and 8: 500×2 + 400×0.5 + 100×2.5 + 200×8 = 3050, which divided by a million is
  // 0.00305. The value_or fallbacks only ever multiply a zero count.
  double amount = static_cast<double>(uncached) * rates.input;
  amount +=
      static_cast<double>(usage.cached_input_tokens) * rates.cached_input.value_or(rates.input);
  amount += static_cast<double>(usage.cache_write_input_tokens) *
            rates.cache_write_input.value_or(rates.input);
  amount += static_cast<double>(usage.output_tokens) * rates.output;
  amount /= 1'000'000.0;
  return EquivalentCost{amount, CostStatus::kPriced};
}

}  // namespace zorvane::pricing
