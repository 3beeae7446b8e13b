/*
 * Tests the price list built into the program. The embedded bytes must equal the resource file,
 * and the top-level values, model counts, chosen rows and bands must match. End-to-end costs from
 * equivalent_cost are checked for model names written in usage records. All tests share one
 * catalog loaded once by bundled(). Expected amounts are written out as arithmetic: each rate is
 * per million tokens, so tokens × rate / 1e6, and yuan rates are first divided by the list's 7.2
 * yuan per dollar.
 */
#include "pricing/bundled_catalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pricing/equivalent_cost.h"
#include "pricing/pricing_state.h"
#include "pricing/source_url.h"
#include "testing/testing.h"

namespace zorvane::pricing {
namespace {

using records::TokenUsage;

const Catalog& bundled() {
  // A function-local static, so the catalog loads once on first use and is shared by every test.
  // If loading fails, the test fails and an empty catalog is used, so later lookups find nothing
  // instead of reading a null pointer.
  static const std::shared_ptr<const Catalog> catalog = [] {
    Result<std::shared_ptr<const Catalog>> c = load_bundled_catalog();
    EXPECT_TRUE(c.ok());
    return c.ok() ? *c : std::make_shared<const Catalog>();
  }();
  return *catalog;
}

TEST(BundledCatalogTest, EmbeddedBytesAreTheResourceFile) {
  std::string file = zorvane::testing::read_file(zorvane::testing::source_dir() / "resources" /
                                                 "pricing" / "bundled-pricing.json");
  // Comparing sizes first gives a short message when the lengths differ.
  ASSERT_EQ(bundled_catalog_bytes().size(), file.size());
  EXPECT_TRUE(bundled_catalog_bytes() == file);  // not EQ: a failure would print 43 KB twice
  EXPECT_NE(file.find("{\r\n  \"schemaVersion\": 1,\r\n"), std::string::npos);
  // The first LF must directly follow the CR of the first CRLF, which shows the file keeps CRLF
  // line ends.
  EXPECT_EQ(file.find("\n"), file.find("\r\n") + 1);  // CRLF line ends
}

TEST(BundledCatalogTest, TopLevelValues) {
  const Catalog& c = bundled();
  EXPECT_EQ(c.schema_version, 1u);
  EXPECT_EQ(c.product, "Zorvane");
  EXPECT_EQ(c.version, "multi-provider-standard-2026-09-30-r1");
  EXPECT_EQ(c.updated_at, "2026-09-30T00:00:00Z");
  EXPECT_EQ(c.currency, "USD");
  // Exact equality holds because the reader and the compiler both turn the text 7.2 into the same
  // double.
  EXPECT_EQ(c.cny_per_usd, 7.2);
  EXPECT_EQ(c.pricing_mode, "standard");
  ASSERT_EQ(c.source_urls.size(), 7u);
  for (const std::string& url : c.source_urls) {
    // Every listed source address must pass the same address check the reader applies.
    EXPECT_TRUE(is_allowed_source_url_text(url)) << url;
  }
}

TEST(BundledCatalogTest, ModelsNamesAndSources) {
  const Catalog& c = bundled();
  ASSERT_EQ(c.models.size(), 87u);
  // Counters filled by the loop. `names` gathers ids and aliases in one set, so its final size
  // also shows whether any name repeats.
  size_t usd = 0, cny = 0, aliases = 0, peak = 0, banded = 0;
  std::set<std::string> names;
  // Rows per source page, in the order of the list's sourceUrls.
  std::vector<size_t> per_page(c.source_urls.size());
  for (const ModelPrice& m : c.models) {
    (m.currency == "USD" ? usd : cny)++;
    aliases += m.aliases.size();
    names.insert(m.id);
    names.insert(m.aliases.begin(), m.aliases.end());
    EXPECT_TRUE(m.notes.has_value()) << m.id;
    for (size_t i = 0; i < c.source_urls.size(); ++i)
      per_page[i] += c.source_urls[i] == m.source_url;
    // Both models with a peak schedule are expected to have off-peak rates and the same schedule:
    // Monday to Friday, the UTC hour ranges [1, 4) and [6, 10), and the same 33 excluded dates.
    if (m.peak_schedule) {
      ++peak;
      EXPECT_TRUE(m.off_peak_rates.has_value());
      EXPECT_EQ(m.peak_schedule->excluded_dates.size(), 33u);
      EXPECT_EQ(m.peak_schedule->excluded_dates.front(), "2026-01-01");
      EXPECT_EQ(m.peak_schedule->excluded_dates.back(), "2026-10-07");
      EXPECT_EQ(m.peak_schedule->weekdays, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
      EXPECT_EQ(m.peak_schedule->utc_hours,
                (std::vector<std::pair<uint32_t, uint32_t>>{{1, 4}, {6, 10}}));
    }
    banded += !m.bands.empty();
  }
  EXPECT_EQ(usd, 72u);
  EXPECT_EQ(cny, 15u);
  EXPECT_EQ(aliases, 47u);
  // 87 ids plus 47 aliases make 134, so a set of exactly 134 names means no name is used twice.
  EXPECT_EQ(names.size(), 134u);
  EXPECT_EQ(peak, 2u);
  EXPECT_EQ(banded, 7u);
  EXPECT_EQ(per_page, (std::vector<size_t>{41, 4, 15, 7, 8, 8, 4}));
  EXPECT_EQ(c.models.front().id, "gpt-6-astra");
  EXPECT_EQ(c.models.back().id, "claude-haiku-4-5-20251001");
}

TEST(BundledCatalogTest, RowsAsListed) {
  struct Row {
    std::string id;
    std::vector<std::string> aliases;
    std::string currency;
    // Rates in the order: input, cached input, cache-write input, output, each per million tokens
    // in the row's currency.
    Rates rates;
  };
  // `none` marks an absent optional rate, which is not the same as a rate of 0 (the sixth row has
  // a cache-write rate of exactly 0).
  const auto none = std::nullopt;
  const std::vector<Row> rows = {
      {"gpt-5.6", {"gpt-5.6-sol"}, "USD", {4, 0.4, 5, 20}},
      {"gpt-5.4", {"codex-auto-review"}, "USD", {2.5, 0.25, none, 15}},
      {"gpt-5.1", {"gpt-5"}, "USD", {1.25, 0.125, none, 10}},
      {"o1-pro", {}, "USD", {150, none, none, 600}},
      {"glm-4.7", {}, "CNY", {2, 0.4, none, 8}},
      {"mimo-v2.5-pro", {"mimo-v2.5-pro-latest"}, "USD", {0.435, 0.0036, 0, 0.87}},
      {"deepseek-flash",
       {"deepseek-v4.1-flash", "deepseek-v4-flash", "deepseek-v4-flash-vision-exp", "deepseek-chat",
        "deepseek-reasoner"},
       "USD",
       {0.3, 0.006, 0.3, 1.2}},
      {"grok-4.3",
       {"grok-4.20-multi-agent-0309", "grok-4.20-0309-reasoning", "grok-4.20-0309-non-reasoning"},
       "USD",
       {1.25, 0.2, none, 2.5}},
      {"claude-haiku-4-5-20251001", {"claude-haiku-4-5"}, "USD", {1, 0.1, none, 5}},
  };
  for (const Row& row : rows) {
    const ModelPrice* m = find_model(bundled(), row.id);
    ASSERT_NE(m, nullptr) << row.id;
    EXPECT_EQ(m->aliases, row.aliases) << row.id;
    EXPECT_EQ(m->currency, row.currency) << row.id;
    EXPECT_EQ(m->rates, row.rates) << row.id;
  }
  const ModelPrice* v4 = find_model(bundled(), "deepseek-v4-pro");
  ASSERT_NE(v4, nullptr);
  EXPECT_EQ(v4->off_peak_rates, (Rates{0.66, 0.022, 0.66, 1.98}));
  const ModelPrice* glm47 = find_model(bundled(), "glm-4.7");
  // The first band applies from 32000 input tokens; the second applies below 32000 input tokens
  // when output reaches 200 tokens.
  ASSERT_EQ(glm47->bands.size(), 2u);
  EXPECT_EQ(glm47->bands[0].min_input_tokens, 32000);
  EXPECT_EQ(glm47->bands[0].rates, (Rates{4, 0.8, std::nullopt, 16}));
  EXPECT_EQ(glm47->bands[1].max_input_tokens, 32000);
  EXPECT_EQ(glm47->bands[1].min_output_tokens, 200);
  EXPECT_EQ(glm47->bands[1].rates, (Rates{3, 0.6, std::nullopt, 14}));
}

TEST(BundledCatalogTest, PricesTheNamesTheCliWrites) {
  struct Case {
    std::string model;
    TokenUsage usage;
    std::string at;
    std::string_view status;
    std::optional<double> amount;
  };
  // The expected amounts below show how the fields are priced. The first field is all input tokens
  // and the second the cached share, so uncached input is 10000 - 4000 = 6000. The third is
  // cache-write tokens and the fourth output; the fifth never enters a cost.
  const TokenUsage typical{10'000, 4'000, 0, 1'000, 300, 11'000};
  const TokenUsage with_write{10'000, 0, 100, 1'000, 0, 11'000};
  // One million input tokens and nothing else, so the cost equals the model's input rate.
  const TokenUsage plain{1'000'000, 0, 0, 0, 0, 1'000'000};
  const std::string at = "2026-12-16T08:00:00Z";
  // Worked example for the first case: 6000 × 1.25 + 4000 × 0.125 + 1000 × 10 = 7500 + 500 + 10000
  // = 18000, divided by 1e6 gives 0.018 dollars. A vendor prefix and capitals price the same as
  // the bare lower-case name, although find_model itself is case-sensitive. Cache writes on a
  // model with no cache-write rate give unsupportedCachePricing and no amount. A name absent from
  // the list gives unknownModel.
  const std::vector<Case> cases = {
      {"gpt-5", typical, at, "priced", (6'000 * 1.25 + 4'000 * 0.125 + 1'000 * 10.0) / 1e6},
      {"gpt-5.2-codex", typical, at, "priced", (6'000 * 1.75 + 4'000 * 0.175 + 1'000 * 14.0) / 1e6},
      {"gpt-5-mini", typical, at, "priced", (6'000 * 0.25 + 4'000 * 0.025 + 1'000 * 2.0) / 1e6},
      {"gpt-5.6", typical, at, "priced", (6'000 * 4.0 + 4'000 * 0.4 + 1'000 * 20.0) / 1e6},
      {"gpt-5.6", with_write, at, "priced", (9'900 * 4.0 + 100 * 5.0 + 1'000 * 20.0) / 1e6},
      {"openai/GPT-5.2-Codex", typical, at, "priced",
       (6'000 * 1.75 + 4'000 * 0.175 + 1'000 * 14.0) / 1e6},
      {"codex-auto-review", plain, at, "priced", 2.5},
      {"gpt-5", with_write, at, "unsupportedCachePricing", std::nullopt},
      {"gpt-5.5-pro", typical, at, "unsupportedCachePricing", std::nullopt},
      {"gpt-7", typical, at, "unknownModel", std::nullopt},
      {"glm-4.7-flash", typical, at, "priced", 0.0},
      {"glm-4.6v-flash", with_write, at, "unsupportedCachePricing", std::nullopt},
      {"claude-sonnet-5-5", with_write, at, "unsupportedCachePricing", std::nullopt},
      {"claude-sonnet-5-5", typical, at, "priced",
       (6'000 * 2.0 + 4'000 * 0.2 + 1'000 * 10.0) / 1e6},
      // glm-4.7 in yuan: band 1 from 32000 input, band 2 below it with 200 output or more.
      {"glm-4.7", TokenUsage{32'000, 0, 0, 0, 0, 32'000}, at, "priced", 32'000 * (4 / 7.2) / 1e6},
      {"glm-4.7", TokenUsage{31'999, 0, 0, 200, 0, 32'199}, at, "priced",
       (31'999 * (3 / 7.2) + 200 * (14 / 7.2)) / 1e6},
      {"glm-4.7", TokenUsage{31'999, 0, 0, 199, 0, 32'198}, at, "priced",
       (31'999 * (2 / 7.2) + 199 * (8 / 7.2)) / 1e6},
      // deepseek-chat is an alias of deepseek-flash: peak 02:00 UTC on a Monday, off-peak on
      // the 1 October holiday and on a Saturday.
      {"deepseek-chat", plain, "2026-10-12T02:00:00Z", "priced", 0.3},
      {"deepseek-chat", plain, "2026-10-01T02:00:00Z", "priced", 0.15},
      {"deepseek-chat", plain, "2026-10-10T02:00:00Z", "priced", 0.15},
      {"deepseek-chat", plain, "2026-10-12T05:00:00Z", "priced", 0.15},
      {"deepseek-reasoner", TokenUsage{100, 900, 0, 50, 0, 1'050}, "2026-10-12T02:00:00Z", "priced",
       (100 * 0.3 + 900 * 0.006 + 50 * 1.2) / 1e6},
  };
  // Banded yuan cases: 32000 input tokens reaches the first band (4 yuan, about 0.556 dollars per
  // million); 31999 input with 200 output falls to the second band; with 199 output no band
  // applies and the base rates 2 and 8 are used. Peak cases: a Monday at 02:00 UTC lies inside [1,
  // 4) and pays 0.3; an excluded date, a Saturday, or 05:00 (between the two hour ranges) pays the
  // off-peak 0.15.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + " at " + c.at);
    EquivalentCost cost = equivalent_cost(bundled(), c.model, c.usage, c.at);
    EXPECT_EQ(cost_status_word(cost.status), c.status);
    ASSERT_EQ(cost.amount.has_value(), c.amount.has_value());
    if (c.amount) {
      // DOUBLE_EQ allows a few units in the last place, since the pricing code may add the terms
      // in another order than the expected expression.
      EXPECT_DOUBLE_EQ(*cost.amount, *c.amount);
    }
  }
}

}  // namespace
}  // namespace zorvane::pricing
