/*
 * Runs equivalent_cost, match_model and cost_status_word through tables of cases. Each case names
 * a model, a token usage and an optional time stamp, and expects a status and a dollar amount.
 * Most tables price against the sample catalog, which is parsed once and shared. Others use small
 * catalogs made with catalog_of and model. Expected amounts are written as the arithmetic that
 * produces them, so each case shows which rates, band, peak state and currency conversion were
 * chosen.
 */
#include "pricing/equivalent_cost.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

#include "pricing/catalog_samples.h"

namespace zorvane::pricing {
namespace {

using records::TokenUsage;

// Largest int64, used to push token sums past their range so the overflow has to come out as
// invalid usage.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Fields go in the order input, cached, cache write, output, reasoning, total. By default the
// total is input + output, so cached and cache-write tokens count inside input, which is the form
// most cases use.
TokenUsage usage(int64_t input, int64_t cached, int64_t cache_write, int64_t output,
                 int64_t reasoning = 0, std::optional<int64_t> total = std::nullopt) {
  // The sum only when no total is given: the cases near the limit give theirs.
  return TokenUsage{input, cached, cache_write, output, reasoning, total ? *total : input + output};
}

// Parses on the first call and returns that same instance to every later test. The EXPECT_TRUE
// reports a parse failure in whichever test runs first.
const Catalog& sample() {
  static const Catalog catalog = [] {
    Result<Catalog> c = parse_catalog(testing::sample_catalog());
    EXPECT_TRUE(c.ok());
    return std::move(c).value();
  }();
  return catalog;
}

// A hand-built catalog at 7.2 yuan per dollar. It has no index, so lookups walk its list.
Catalog catalog_of(std::vector<ModelPrice> models) {
  Catalog catalog;
  catalog.cny_per_usd = 7.2;
  catalog.models = std::move(models);
  return catalog;
}

// Only id, currency and rates are set. Unless a test adds aliases, off-peak rates, a schedule or
// bands, pricing uses these base rates.
ModelPrice model(std::string id, std::string currency, Rates rates) {
  ModelPrice m;
  m.id = std::move(id);
  m.currency = std::move(currency);
  m.rates = rates;
  return m;
}

// Model and time stamp are optional so that an absent value and an empty string stay distinct, as
// in "no model" versus "empty model". In every row here the amount is empty exactly when the
// status is not priced.
struct CostCase {
  std::string name;
  std::optional<std::string> model;
  TokenUsage usage;
  std::optional<std::string> at;
  CostStatus status;
  std::optional<double> amount;  // compared to 4 ulps
};

void run_cost_cases(const Catalog& catalog, const std::vector<CostCase>& cases) {
  for (const CostCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string_view> model, at;
    if (c.model) model = *c.model;
    if (c.at) at = *c.at;
    EquivalentCost cost = equivalent_cost(catalog, model, c.usage, at);
    EXPECT_EQ(cost_status_word(cost.status), cost_status_word(c.status));
    // ASSERT ends the run before *cost.amount would be read when the amount is missing.
    ASSERT_EQ(cost.amount.has_value(), c.amount.has_value());
    if (c.amount) {
      EXPECT_DOUBLE_EQ(*cost.amount, *c.amount);
    }
  }
}

// Each name must reduce to its key. The cases fix the order of steps: trim white space, including
// the Unicode spaces noted; keep what follows the last slash; cut at the first '['; lower-case
// ASCII letters. Trimming comes first, so " model-x" keeps its inner space. The slash split comes
// before the bracket cut, so "a[x/y]" gives "y]".
TEST(MatchModelTest, TheKeyOfANameFindsItsModel) {
  struct Case {
    std::string name;
    std::string key;
  };
  const std::vector<Case> cases = {
      {" Vendor/Model-X[beta] ", "model-x"},
      {"a/b/c", "c"},
      {"vendor/", ""},
      {"Vendor/ model-x", " model-x"},
      {"a[x/y]", "y]"},
      {"model[a][b]", "model"},
      {"", ""},
      {"GPT-5.2-Codex", "gpt-5.2-codex"},
      {"gpt 5", "gpt 5"},
      {"\xE3\x80\x80gpt-5\xC2\xA0\t\n", "gpt-5"},  // U+3000 and U+00A0 are white space
      {"\xE2\x80\x8Bgpt-5", "\xE2\x80\x8Bgpt-5"},  // U+200B is not
      {"\xC3\x84"
       "Bc",
       "\xC3\x84"
       "bc"},                          // only ASCII letters fold
      {"\xC2\x85x\xE2\x80\xA9", "x"},  // U+0085 and U+2029
  };
  // One model per key, so a name read to the wrong key finds another model or none. A catalog
  // built by hand has no index: the models are walked.
  Catalog catalog;
  // Keys that repeat, such as the empty key and gpt-5, are added once, so each key names exactly
  // one model.
  for (const Case& c : cases) {
    if (find_model(catalog, c.key) != nullptr) continue;
    ModelPrice model;
    model.id = c.key;
    catalog.models.push_back(std::move(model));
  }
  for (const Case& c : cases) {
    const ModelPrice* found = match_model(catalog, c.name).price;
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(found->id, c.key) << c.name;
  }
}

TEST(CostStatusTest, Words) {
  EXPECT_EQ(cost_status_word(CostStatus::kPriced), "priced");
  EXPECT_EQ(cost_status_word(CostStatus::kUnknownModel), "unknownModel");
  EXPECT_EQ(cost_status_word(CostStatus::kInvalidUsage), "invalidUsage");
  EXPECT_EQ(cost_status_word(CostStatus::kUnsupportedCachePricing), "unsupportedCachePricing");
}

// Usage is checked before the model is looked up. A negative field, cached above input, or cached
// plus cache write above input gives invalid usage even with no model or an unknown one. Monday
// 03:00 UTC falls in peak-1's peak hours.
TEST(EquivalentCostTest, UsageChecksAndLookup) {
  const std::string kMonday = "2026-01-05T03:00:00Z";
  using S = CostStatus;
  // Worked amounts: plain-1 with 1000 input and 400 cached is 600 × 1 + 400 × 0.1 = 640
  // millionths. On peak-1, 60 cached and 40 written cover all 100 inputs, giving 60 × 0.2 + 40 ×
  // 0.4 = 28 millionths.
  run_cost_cases(
      sample(),
      {
          {"all zero", "plain-1", usage(0, 0, 0, 0), kMonday, S::kPriced, 0.0},
          {"all zero without cache rates", "band-1", usage(0, 0, 0, 0), kMonday, S::kPriced, 0.0},
          {"by alias", "plain-1-alias", usage(1000, 0, 0, 500), kMonday, S::kPriced, 0.002},
          {"normalised name", " Vendor/PLAIN-1[x] ", usage(1000, 0, 0, 500), kMonday, S::kPriced,
           0.002},
          {"negative input", "plain-1", usage(-1, 0, 0, 0), kMonday, S::kInvalidUsage, {}},
          {"negative cached", "plain-1", usage(5, -1, 0, 0), kMonday, S::kInvalidUsage, {}},
          {"negative cache write", "plain-1", usage(5, 0, -1, 0), kMonday, S::kInvalidUsage, {}},
          {"negative output", "plain-1", usage(5, 0, 0, -1), kMonday, S::kInvalidUsage, {}},
          {"negative reasoning", "plain-1", usage(5, 0, 0, 1, -1), kMonday, S::kInvalidUsage, {}},
          {"negative total", "plain-1", usage(5, 0, 0, 1, 0, -1), kMonday, S::kInvalidUsage, {}},
          {"negative without model", {}, usage(-1, 0, 0, 0), kMonday, S::kInvalidUsage, {}},
          {"negative unknown model", "nobody", usage(0, 0, 0, -5), kMonday, S::kInvalidUsage, {}},
          {"cached above input", "plain-1", usage(10, 11, 0, 0), kMonday, S::kInvalidUsage, {}},
          {"cache total above input", "peak-1", usage(10, 6, 5, 0), kMonday, S::kInvalidUsage, {}},
          {"cache sum saturates",
           "peak-1",
           usage(kMax - 1, kMax, kMax, 0, 0, 0),
           kMonday,
           S::kInvalidUsage,
           {}},
          {"no model", {}, usage(10, 0, 0, 1), kMonday, S::kUnknownModel, {}},
          {"empty model", "", usage(10, 0, 0, 1), kMonday, S::kUnknownModel, {}},
          {"unknown model", "gpt-5", usage(10, 0, 0, 1), kMonday, S::kUnknownModel, {}},
          {"space after slash",
           "vendor/ plain-1",
           usage(10, 0, 0, 1),
           kMonday,
           S::kUnknownModel,
           {}},
          {"very long name",
           std::string(500, 'p'),
           usage(10, 0, 0, 1),
           kMonday,
           S::kUnknownModel,
           {}},
          // cached + cacheWrite = input prices no uncached token (peak: 0.2 and 0.4).
          {"cache equals input", "peak-1", usage(100, 60, 40, 0), kMonday, S::kPriced, 28e-6},
          {"no cache-write price",
           "plain-1",
           usage(10, 0, 1, 0),
           kMonday,
           S::kUnsupportedCachePricing,
           {}},
          {"cached price present", "plain-1", usage(1000, 400, 0, 0), kMonday, S::kPriced, 640e-6},
      });
}

// 600 uncached × 1.25 + 400 cached × 0.125 + 200 output × 10 = 750 + 50 + 2000 = 2800 millionths,
// which is 0.0028 USD. Comparing the whole struct checks the double exactly.
TEST(EquivalentCostTest, WorkedExample) {
  Catalog catalog = catalog_of({model("m", "USD", Rates{1.25, 0.125, std::nullopt, 10})});
  EquivalentCost cost = equivalent_cost(catalog, "m", usage(1000, 400, 0, 200), std::nullopt);
  EXPECT_EQ(cost, (EquivalentCost{0.0028, CostStatus::kPriced}));
}

// peak-1 charges 2.0 per million input in peak and 1.0 off-peak. Peak runs Monday to Friday from
// 00:00 up to, but not including, 08:00 UTC, outside the excluded date. Stamps are converted to
// UTC before the weekday, hour and date are read, so 10:00+08:00 is 02:00 UTC, which is peak. A
// missing, empty or unreadable stamp, or one with no offset, prices at peak.
TEST(EquivalentCostTest, PeakAndOffPeakByUtcSchedule) {
  using S = CostStatus;
  const TokenUsage million = usage(1'000'000, 0, 0, 0);
  // Before 1970, Monday 07:30 at -01:00 is 08:30 UTC and must come out off-peak. The last row
  // caches or writes all 100 inputs, which shows the off-peak rates carry their own cached (0.1),
  // write (0.2) and output (4) prices.
  run_cost_cases(
      sample(),
      {
          {"monday 07:59:59", "peak-1", million, "2026-01-05T07:59:59Z", S::kPriced, 2.0},
          {"monday 00:00", "peak-1", million, "2026-01-05T00:00:00Z", S::kPriced, 2.0},
          {"monday 08:00 is past the range", "peak-1", million, "2026-01-05T08:00:00Z", S::kPriced,
           1.0},
          {"saturday", "peak-1", million, "2026-01-10T03:00:00Z", S::kPriced, 1.0},
          {"sunday", "peak-1", million, "2026-01-11T03:00:00Z", S::kPriced, 1.0},
          {"excluded date", "peak-1", million, "2026-01-01T03:00:00Z", S::kPriced, 1.0},
          {"offset moves into peak", "peak-1", million, "2026-01-05T10:00:00+08:00", S::kPriced,
           2.0},
          {"offset moves out of peak", "peak-1", million, "2026-01-05T01:00:00-08:00", S::kPriced,
           1.0},
          {"utc weekday, not the local one", "peak-1", million, "2026-01-04T23:30:00-02:00",
           S::kPriced, 2.0},
          {"offset moves onto the excluded date", "peak-1", million, "2026-01-02T01:00:00+02:00",
           S::kPriced, 1.0},
          {"space separator and lower case", "peak-1", million, "2026-01-05 03:00:00.25z",
           S::kPriced, 2.0},
          {"empty time stamp", "peak-1", million, "", S::kPriced, 2.0},
          {"unparsable time stamp", "peak-1", million, "yesterday", S::kPriced, 2.0},
          {"no offset", "peak-1", million, "2026-01-10T03:00:00", S::kPriced, 2.0},
          {"no time stamp", "peak-1", million, {}, S::kPriced, 2.0},
          // Dates beyond the years a nanosecond clock holds keep their real weekday and hour.
          {"thursday in 2300", "peak-1", million, "2300-01-04T03:00:00Z", S::kPriced, 2.0},
          {"saturday in 2300", "peak-1", million, "2300-01-06T03:00:00Z", S::kPriced, 1.0},
          {"friday in 9999", "peak-1", million, "9999-12-31T03:00:00Z", S::kPriced, 2.0},
          {"monday 07:00 in 1500", "peak-1", million, "1500-01-01T07:00:00Z", S::kPriced, 2.0},
          {"monday 09:00 in 1500", "peak-1", million, "1500-01-01T09:00:00Z", S::kPriced, 1.0},
          {"monday before 1970", "peak-1", million, "1969-12-29T03:00:00Z", S::kPriced, 2.0},
          {"saturday before 1970", "peak-1", million, "1969-12-27T03:00:00Z", S::kPriced, 1.0},
          {"hour before 1970", "peak-1", million, "1969-12-29T07:30:00-01:00", S::kPriced, 1.0},
          {"off-peak cache prices", "peak-1", usage(100, 50, 50, 10), "2026-01-10T03:00:00Z",
           S::kPriced, (50 * 0.1 + 50 * 0.2 + 10 * 4) / 1e6},
      });
}

// The cases show how band-1 picks rates. With 100 or more input tokens it uses band 1. Below that,
// 10 or more output tokens select band 2; otherwise the base rates apply. A band replaces the base
// rates whole: band 1 has no cached price, so one cached token gives unsupported cache pricing.
TEST(EquivalentCostTest, BandsAndCurrency) {
  using S = CostStatus;
  const std::string at = "2026-01-05T03:00:00Z";
  // band-1 is priced in CNY at 7.2 per dollar: base 1 / 2 USD, band 1 2 / 4, band 2 0.5 / 1.
  run_cost_cases(
      sample(),
      {
          {"band 1 from 100 input", "band-1", usage(100, 0, 0, 0), at, S::kPriced, 200e-6},
          {"band 1 million", "band-1", usage(1'000'000, 0, 0, 0), at, S::kPriced, 2.0},
          {"band 2 below 100 input with 10 output", "band-1", usage(99, 0, 0, 10), at, S::kPriced,
           (99 * 0.5 + 10 * 1.0) / 1e6},
          {"no band", "band-1", usage(99, 0, 0, 9), at, S::kPriced, (99 * 1.0 + 9 * 2.0) / 1e6},
          {"band lacks the cached price of the base rates",
           "band-1",
           usage(100, 1, 0, 0),
           at,
           S::kUnsupportedCachePricing,
           {}},
          {"base rates keep their cached price", "band-1", usage(99, 9, 0, 0), at, S::kPriced,
           (90 * 1.0 + 9 * 0.1) / 1e6},
      });
}

// Bands over a peak schedule, in yuan.
Catalog scheduled_band_catalog() {
  // In USD this is 1 and 2 per million, and the off-peak rates are 0.5 and 1. Peak covers days 1
  // to 5, hours 0 to 8, with no excluded dates.
  ModelPrice m = model("sched", "CNY", Rates{7.2, std::nullopt, std::nullopt, 14.4});
  m.off_peak_rates = Rates{3.6, std::nullopt, std::nullopt, 7.2};
  m.peak_schedule = PeakSchedule{{1, 2, 3, 4, 5}, {{0, 8}}, {}};
  RateBand first;
  // Band 1 holds below 200 000 input tokens. Its 1.44, 0.72 and 2.88 yuan are 0.2, 0.1 and 0.4
  // USD, and the second band's 72 yuan is 10 USD.
  first.max_input_tokens = 200'000;
  first.rates = Rates{1.44, 0.72, std::nullopt, 2.88};
  RateBand second;  // matches everything, but comes second
  second.rates = Rates{72, 72, 72, 72};
  m.bands = {first, second};
  // "other" keeps sched's rates, off-peak rates and schedule but has no bands, so it shows
  // currency and peak choice without a band.
  ModelPrice other = m;
  other.id = "other";
  other.aliases = {"sched"};  // never reached: the walk stops at the first match
  other.bands.clear();
  return catalog_of({m, other});
}

// A matching band overrides both peak and off-peak rates. 199 999 inputs price at 0.2 USD on a
// peak Monday and on a Saturday alike, while 200 000 falls to the second band at 10. With no
// stamp, 50 uncached × 0.2 + 50 cached × 0.1 uses the band's cached price.
TEST(EquivalentCostTest, FirstMatchingBandInPeakAndOffPeakAlike) {
  using S = CostStatus;
  run_cost_cases(scheduled_band_catalog(),
                 {
                     {"band 1 in peak", "sched", usage(199'999, 0, 0, 0), "2026-01-05T03:00:00Z",
                      S::kPriced, 199'999 * 0.2 / 1e6},
                     {"band 1 off-peak", "sched", usage(199'999, 0, 0, 0), "2026-01-10T03:00:00Z",
                      S::kPriced, 199'999 * 0.2 / 1e6},
                     {"band 2 from 200000", "sched", usage(200'000, 0, 0, 0),
                      "2026-01-05T03:00:00Z", S::kPriced, 200'000 * 10.0 / 1e6},
                     {"band rates bring a cached price",
                      "sched",
                      usage(100, 50, 0, 0),
                      {},
                      S::kPriced,
                      (50 * 0.2 + 50 * 0.1) / 1e6},
                     {"cny at 7.2", "other", usage(1'000'000, 0, 0, 0), "2026-01-05T03:00:00Z",
                      S::kPriced, 1.0},
                     {"cny off-peak", "other", usage(1'000'000, 0, 0, 0), "2026-01-10T03:00:00Z",
                      S::kPriced, 0.5},
                 });
}

// Off-peak rates apply only when a model has both the rates and a schedule. On a Saturday, both
// variants here charge the base 1.0 per million.
TEST(EquivalentCostTest, OffPeakNeedsBothRatesAndSchedule) {
  Catalog catalog = scheduled_band_catalog();
  catalog.models[1].peak_schedule.reset();  // "other": off-peak rates, no schedule
  ModelPrice schedule_only = catalog.models[0];
  schedule_only.id = "schedule-only";
  schedule_only.off_peak_rates.reset();
  schedule_only.bands.clear();
  catalog.models.push_back(schedule_only);
  const std::string saturday = "2026-01-10T03:00:00Z";
  run_cost_cases(catalog, {
                              {"rates only", "other", usage(1'000'000, 0, 0, 0), saturday,
                               CostStatus::kPriced, 1.0},
                              {"schedule only", "schedule-only", usage(1'000'000, 0, 0, 0),
                               saturday, CostStatus::kPriced, 1.0},
                          });
}

// In the separate form, cached tokens sit outside input, so total = input + cached + output (100 +
// 900 + 50 = 1050) and cached may exceed input. It is accepted only with no cache write, a total
// that adds up, and a name with the first model's prefix. Unknown names with that prefix pass the
// checks and fail at lookup.
TEST(EquivalentCostTest, DeepseekSeparateCacheForm) {
  const Rates rates{0.27, 0.07, 0.27, 1.1};
  Catalog catalog =
      catalog_of({model("deepseek-v3", "USD", rates), model("other-v3", "USD", rates)});

  using S = CostStatus;
  // All 100 inputs are uncached here, and the 900 cached tokens are added rather than subtracted
  // from input.
  const double separate = (100 * 0.27 + 900 * 0.07 + 50 * 1.1) / 1e6;
  run_cost_cases(
      catalog,
      {
          {"separate form",
           "deepseek-v3",
           usage(100, 900, 0, 50, 0, 1050),
           {},
           S::kPriced,
           separate},
          {"normalised name",
           " Vendor/DeepSeek-V3 ",
           usage(100, 900, 0, 50, 0, 1050),
           {},
           S::kPriced,
           separate},
          {"totals do not add up",
           "deepseek-v3",
           usage(100, 900, 0, 50, 0, 150),
           {},
           S::kInvalidUsage,
           {}},
          {"cache write present",
           "deepseek-v3",
           usage(100, 900, 1, 50, 0, 1050),
           {},
           S::kInvalidUsage,
           {}},
          {"not deepseek", "other-v3", usage(100, 900, 0, 50, 0, 1050), {}, S::kInvalidUsage, {}},
          {"unknown deepseek name passes the usage checks",
           "deepseek-unknown",
           usage(100, 900, 0, 50, 0, 1050),
           {},
           S::kUnknownModel,
           {}},
          {"long deepseek name passes the usage checks",
           "deepseek-" + std::string(300, 'x'),
           usage(100, 900, 0, 50, 0, 1050),
           {},
           S::kUnknownModel,
           {}},
          {"sum overflows",
           "deepseek-v3",
           usage(kMax - 10, kMax, 0, 50, 0, 5),
           {},
           S::kInvalidUsage,
           {}},
          {"inside form still works",
           "deepseek-v3",
           usage(1000, 400, 0, 50, 0, 1050),
           {},
           S::kPriced,
           (600 * 0.27 + 400 * 0.07 + 50 * 1.1) / 1e6},
      });
}

TEST(EquivalentCostTest, AmountKeepsTheOrderOfOperations) {
  // Summing in another order or folding the division into the rates gives other last bits.
  Catalog catalog = catalog_of({model("m", "USD", Rates{0.1, 0.3, 0.7, 1.3})});
  const TokenUsage u = usage(1'234'567, 33'333, 77'777, 987'654);
  // Uncached input is input minus cached minus cache write, which is 1 123 457 tokens, and it is
  // priced first. Cached, cache write and output follow in that order, and the division by a
  // million comes last.
  double expected = static_cast<double>(1'234'567 - 33'333 - 77'777) * 0.1;
  expected = expected + 33'333.0 * 0.3;
  expected = expected + 77'777.0 * 0.7;
  expected = expected + 987'654.0 * 1.3;
  expected = expected / 1'000'000.0;
  EquivalentCost cost = equivalent_cost(catalog, "m", u, std::nullopt);
  ASSERT_TRUE(cost.amount.has_value());
  EXPECT_EQ(*cost.amount, expected);  // bit for bit
}

}  // namespace
}  // namespace zorvane::pricing
