/*
 * Tests parse_catalog, the price list reader, against the sample list and edited copies of it.
 * Each case applies literal replacements to the sample in order and expects either acceptance or
 * one exact message. A missing pattern fails the test through replace_once. The messages come from
 * a fixed set, one per kind of check: size, JSON shape, top-level values, model price and source,
 * names, peak rules, band count and bands. Other tests cover find_model on copies, the model count
 * and byte limits, which failure wins when several occur, random damage, and rates_are_valid.
 */
#include "pricing/catalog.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pricing/catalog_samples.h"

namespace zorvane::pricing {
namespace {

using testing::replace_once;
using testing::sample_catalog;

// One replacement of the first occurrence of `from` by `to`.
struct Edit {
  std::string from;
  std::string to;
};

// One case: edits applied to the sample list, and the answer expected ("" = accepted).
struct Case {
  std::string name;
  std::vector<Edit> edits;
  std::string_view expected;
};

// Edits apply in order, each to the text left by the edits before it, so a later pattern must
// still exist after the earlier replacements.
std::string apply(const std::vector<Edit>& edits) {
  std::string text = sample_catalog();
  for (const Edit& e : edits) text = replace_once(std::move(text), e.from, e.to);
  return text;
}

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case parses a fresh edited copy of the sample, so cases do not affect one another.
    Result<Catalog> result = parse_catalog(apply(c.edits));
    if (c.expected.empty()) {
      // The streamed message is built only when the expectation fails, that is, only when the
      // result holds an error.
      EXPECT_TRUE(result.ok()) << result.error().message;
    } else {
      // An ASSERT returns from run_cases, so a case that parses by mistake skips every case after
      // it.
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().message, c.expected);
    }
  }
}

// These constants are exact substrings of the sample, spacing and line breaks included;
// kPeakSchedule spans the sample's line break and indentation.
const std::string kPlainRates =
    R"("rates": {"input": 1, "cachedInput": 0.1, "cacheWriteInput": null, "output": 2})";
const std::string kPeakSchedule =
    R"("peakSchedule": {"weekdays": [1, 2, 3, 4, 5], "utcHours": [[0, 8]],
                       "excludedDates": ["2026-01-01"]})";
const std::string kOffPeak =
    R"("offPeakRates": {"input": 1, "cachedInput": 0.1, "cacheWriteInput": 0.2, "output": 4},)";
// The whole first band of the banded model, used as the pattern for replacing or extending the
// band list.
const std::string kBand1 = R"({"minInputTokens": 100, "rates": {"input": 14.4, "output": 28.8}})";

TEST(CatalogTest, ReadsEveryFieldOfTheSample) {
  Result<Catalog> result = parse_catalog(sample_catalog());
  ASSERT_TRUE(result.ok()) << result.error().message;
  const Catalog& c = *result;
  EXPECT_EQ(c.schema_version, 1u);
  EXPECT_EQ(c.version, "sample-1");
  EXPECT_EQ(c.updated_at, "2026-09-30T00:00:00Z");
  EXPECT_EQ(c.cny_per_usd, 7.2);
  ASSERT_EQ(c.source_urls.size(), 2u);
  ASSERT_EQ(c.models.size(), 3u);

  const ModelPrice& plain = c.models[0];
  EXPECT_EQ(plain.aliases, std::vector<std::string>{"plain-1-alias"});
  EXPECT_EQ(plain.rates, (Rates{1, 0.1, std::nullopt, 2}));
  EXPECT_EQ(plain.notes, "plain");
  EXPECT_FALSE(plain.off_peak_rates.has_value());

  const ModelPrice& peak = c.models[1];
  // An absent aliases key reads as an empty list.
  EXPECT_TRUE(peak.aliases.empty());  // absent
  EXPECT_EQ(peak.off_peak_rates, (Rates{1, 0.1, 0.2, 4}));
  ASSERT_TRUE(peak.peak_schedule.has_value());
  EXPECT_EQ(peak.peak_schedule->weekdays, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(peak.peak_schedule->utc_hours, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 8}}));
  EXPECT_EQ(peak.peak_schedule->excluded_dates, std::vector<std::string>{"2026-01-01"});
  EXPECT_FALSE(peak.notes.has_value());

  const ModelPrice& band = c.models[2];
  EXPECT_EQ(band.currency, "CNY");
  ASSERT_EQ(band.bands.size(), 2u);
  EXPECT_EQ(band.bands[0].min_input_tokens, 100);
  EXPECT_FALSE(band.bands[0].max_input_tokens.has_value());
  EXPECT_EQ(band.bands[1].max_input_tokens, 100);
  EXPECT_EQ(band.bands[1].min_output_tokens, 10);
  EXPECT_FALSE(band.notes.has_value());  // null

  // Lookup matches ids and aliases exactly and returns the model's address inside the catalog; a
  // name that differs only in case is not found.
  EXPECT_EQ(find_model(c, "plain-1-alias"), &c.models[0]);
  EXPECT_EQ(find_model(c, "band-1"), &c.models[2]);
  EXPECT_EQ(find_model(c, "Plain-1"), nullptr);
}

// On a copy, find_model must find the alias added only to the copy and return addresses inside the
// copy, so lookup depends on no state tied to the original object.
TEST(CatalogTest, FindModelWalksACopiedCatalog) {
  Result<Catalog> result = parse_catalog(sample_catalog());
  ASSERT_TRUE(result.ok());
  Catalog copy = *result;
  copy.models[0].aliases.push_back("added-alias");
  EXPECT_EQ(find_model(copy, "added-alias"), &copy.models[0]);
  EXPECT_EQ(find_model(copy, "peak-1"), &copy.models[1]);
  EXPECT_EQ(find_model(copy, "missing"), nullptr);
}

TEST(CatalogTest, ReaderRefusals) {
  // Every case in this group fails, if at all, with the single JSON-shape message. The causes
  // covered are malformed JSON or UTF-8, unknown or duplicate keys, missing keys, wrong value
  // types, nulls where null is not allowed, and numbers of the wrong form or range. Trailing white
  // space, an integer in a float field, explicit nulls for the optional off-peak keys, an absent
  // notes key and a null band bound are accepted.
  const std::string_view kBad = kCatalogIncompatibleJson;
  run_cases({
      {"byte-order mark", {{"{\n  \"schemaVersion\"", "\xEF\xBB\xBF{\n  \"schemaVersion\""}}, kBad},
      {"trailing comma",
       {{R"("https://example.org/prices"])", R"("https://example.org/prices",])"}},
       kBad},
      {"second value", {{"\n  ]\n}\n", "\n  ]\n}\n{}"}}, kBad},
      {"trailing text", {{"\n  ]\n}\n", "\n  ]\n}\nx"}}, kBad},
      {"invalid UTF-8 in a text", {{R"("notes": "plain")", "\"notes\": \"pl\xFF\""}}, kBad},
      {"lone surrogate escape", {{R"("notes": "plain")", R"("notes": "\ud800")"}}, kBad},
      {"trailing white space", {{"\n  ]\n}\n", "\n  ]\n}\r\n\t \n"}}, ""},
      {"unknown top-level key", {{R"("product")", R"("extra": 1, "product")"}}, kBad},
      {"unknown model key",
       {{R"("sourceUrl": "https://example.org/prices")",
         R"("sourceURL": "https://example.org/prices")"}},
       kBad},
      {"unknown rates key",
       {{R"("input": 1, "cachedInput": 0.1, "cacheWriteInput": null)",
         R"("input": 1, "cached": 0.1, "cacheWriteInput": null)"}},
       kBad},
      {"unknown band key", {{R"({"minInputTokens": 100,)", R"({"minInput": 100,)"}}, kBad},
      {"unknown schedule key", {{R"("excludedDates")", R"("holidays")"}}, kBad},
      {"duplicate key",
       {{R"("version": "sample-1",)", R"("version": "sample-1", "version": "x",)"}},
       kBad},
      {"duplicate model key",
       {{R"("notes": "plain")", R"("notes": "plain", "notes": "again")"}},
       kBad},
      {"missing top-level key", {{R"("pricingMode": "standard",)", ""}}, kBad},
      {"missing model rates", {{kPlainRates + ",", ""}}, kBad},
      {"missing output rate", {{R"(, "output": 2})", "}"}}, kBad},
      {"missing weekdays", {{R"("weekdays": [1, 2, 3, 4, 5], )", ""}}, kBad},
      {"schemaVersion 1.0", {{R"("schemaVersion": 1,)", R"("schemaVersion": 1.0,)"}}, kBad},
      {"schemaVersion -1", {{R"("schemaVersion": 1,)", R"("schemaVersion": -1,)"}}, kBad},
      {"schemaVersion 1e0", {{R"("schemaVersion": 1,)", R"("schemaVersion": 1e0,)"}}, kBad},
      {"schemaVersion above u32",
       {{R"("schemaVersion": 1,)", R"("schemaVersion": 4294967296,)"}},
       kBad},
      {"schemaVersion as text", {{R"("schemaVersion": 1,)", R"("schemaVersion": "1",)"}}, kBad},
      {"version as number", {{R"("version": "sample-1",)", R"("version": 1,)"}}, kBad},
      {"float too large", {{R"("cnyPerUsd": 7.2,)", R"("cnyPerUsd": 1e400,)"}}, kBad},
      {"integer float field", {{R"("cnyPerUsd": 7.2,)", R"("cnyPerUsd": 7,)"}}, ""},
      {"null aliases", {{R"("aliases": [],)", R"("aliases": null,)"}}, kBad},
      {"null bands", {{R"("notes": "plain")", R"("notes": "plain", "bands": null)"}}, kBad},
      {"null excludedDates", {{R"(["2026-01-01"])", "null"}}, kBad},
      {"null input rate",
       {{R"({"input": 1, "cachedInput": 0.1)", R"({"input": null, "cachedInput": 0.1)"}},
       kBad},
      {"null rates", {{kPlainRates, R"("rates": null)"}}, kBad},
      {"null sourceUrls entry", {{R"("https://example.org/prices"])", "null]"}}, kBad},
      {"null offPeakRates and no schedule",
       {{R"("notes": "plain")", R"("notes": "plain", "offPeakRates": null, "peakSchedule": null)"}},
       ""},
      {"absent notes",
       {{R"(,
      "notes": "plain")",
         ""}},
       ""},
      {"band bound with fraction",
       {{R"("minInputTokens": 100,)", R"("minInputTokens": 100.5,)"}},
       kBad},
      {"band bound with exponent",
       {{R"("minInputTokens": 100,)", R"("minInputTokens": 1e2,)"}},
       kBad},
      {"band bound above i64",
       {{R"("minInputTokens": 100,)", R"("minInputTokens": 9223372036854775808,)"}},
       kBad},
      {"band bound null",
       {{R"("minInputTokens": 100,)", R"("minInputTokens": null, "maxInputTokens": 5,)"}},
       ""},
      {"hour pair of three", {{"[[0, 8]]", "[[0, 8, 9]]"}}, kBad},
      {"hour pair of one", {{"[[0, 8]]", "[[0]]"}}, kBad},
      {"negative weekday", {{"[1, 2, 3, 4, 5]", "[-1]"}}, kBad},
      {"record written as an array",
       {{kBand1, R"([100, null, null, null, {"input": 14.4, "output": 28.8}])"}},
       kBad},
      {"truncated", {{"\n  ]\n}\n", "\n  ]\n"}}, kBad},
  });
  // Empty text, a top-level array and a top-level null are refused with the same message.
  EXPECT_EQ(parse_catalog("").error().message, kCatalogIncompatibleJson);
  EXPECT_EQ(parse_catalog("[1]").error().message, kCatalogIncompatibleJson);
  EXPECT_EQ(parse_catalog("null").error().message, kCatalogIncompatibleJson);
  std::string text = sample_catalog();
  // Cuts the text just before the models key and closes the object, so only the required models
  // list is missing.
  std::string without_models = text.substr(0, text.find(",\n  \"models\"")) + "\n}\n";
  EXPECT_EQ(parse_catalog(without_models).error().message, kCatalogIncompatibleJson);
}

TEST(CatalogTest, SizeLimitComesBeforeReading) {
  std::string text = sample_catalog();
  // Pads with spaces to exactly kMaxCatalogBytes (1,048,576 bytes); trailing white space is
  // allowed, so the padded text still parses, and one byte more gives kCatalogTooLarge.
  ASSERT_LT(text.size(), kMaxCatalogBytes);
  text.append(kMaxCatalogBytes - text.size(), ' ');
  ASSERT_EQ(text.size(), 1'048'576u);
  EXPECT_TRUE(parse_catalog(text).ok());
  text.push_back(' ');
  // The size check runs before any parsing: text of 'x' bytes, not even JSON, gets the size
  // message rather than the JSON one.
  EXPECT_EQ(parse_catalog(text).error().message, kCatalogTooLarge);
  // Whatever the content.
  EXPECT_EQ(parse_catalog(std::string(kMaxCatalogBytes + 1, 'x')).error().message,
            kCatalogTooLarge);
}

TEST(CatalogTest, TopLevelChecks) {
  const std::string_view kBad = kCatalogInvalidTopLevel;
  // The version limit counts bytes: 128 single-byte characters pass, while 43 characters of three
  // UTF-8 bytes each make 43 × 3 = 129 bytes and fail.
  const std::string version128(128, 'v');
  std::string chinese129;
  for (int i = 0; i < 43; ++i) chinese129 += "价";
  ASSERT_EQ(chinese129.size(), 129u);
  // Each helper builds one edit that replaces the whole field as written in the sample.
  auto version = [](std::string v) {
    return std::vector<Edit>{{R"("version": "sample-1")", "\"version\": \"" + v + "\""}};
  };
  auto updated = [](std::string v) {
    return std::vector<Edit>{
        {R"("updatedAt": "2026-09-30T00:00:00Z")", "\"updatedAt\": \"" + v + "\""}};
  };
  auto rate = [](std::string v) {
    return std::vector<Edit>{{R"("cnyPerUsd": 7.2)", "\"cnyPerUsd\": " + v}};
  };
  auto sources = [](std::string v) {
    return std::vector<Edit>{
        {R"(["https://example.com/pricing", "https://example.org/prices"])", v}};
  };
  // Top-level rules these cases pin down: schema version exactly 1, product and currency text
  // exact in case and without padding, and a pricing mode other than the sample's is refused.
  // version must be non-empty and at most 128 bytes. updatedAt must be a real date-time with an
  // offset below 24:00, where a space separator, a non-empty fraction and lower-case letters are
  // allowed. cnyPerUsd must lie between 0.01 and 1000 inclusive. sourceUrls must be non-empty,
  // absolute https addresses without user name or password.
  run_cases({
      {"schemaVersion 2", {{R"("schemaVersion": 1,)", R"("schemaVersion": 2,)"}}, kBad},
      {"schemaVersion 0", {{R"("schemaVersion": 1,)", R"("schemaVersion": 0,)"}}, kBad},
      {"product case", {{R"("product": "Zorvane")", R"("product": "zorvane")"}}, kBad},
      {"product padded", {{R"("product": "Zorvane")", R"("product": "Zorvane ")"}}, kBad},
      {"currency",
       {{R"("currency": "USD",
  "cnyPerUsd")",
         R"("currency": "usd",
  "cnyPerUsd")"}},
       kBad},
      {"pricingMode", {{R"("pricingMode": "standard")", R"("pricingMode": "batch")"}}, kBad},
      {"empty version", version(""), kBad},
      {"version of 128 bytes", version(version128), ""},
      {"version of 129 bytes", version(chinese129), kBad},
      {"updatedAt date only", updated("2026-09-30"), kBad},
      {"updatedAt impossible day", updated("2026-02-30T00:00:00Z"), kBad},
      {"updatedAt without offset", updated("2026-09-30T00:00:00"), kBad},
      {"updatedAt offset 24:00", updated("2026-09-30T00:00:00+24:00"), kBad},
      {"updatedAt offset 23:59", updated("2026-09-30T00:00:00+23:59"), ""},
      {"updatedAt space and fraction", updated("2026-09-30 08:00:00.5+08:00"), ""},
      {"updatedAt lower case", updated("2026-09-30t00:00:00z"), ""},
      {"updatedAt empty fraction", updated("2026-09-30T00:00:00.Z"), kBad},
      {"cnyPerUsd 0.01", rate("0.01"), ""},
      {"cnyPerUsd 1000", rate("1000"), ""},
      {"cnyPerUsd 0.009", rate("0.009"), kBad},
      {"cnyPerUsd 1000.5", rate("1000.5"), kBad},
      {"cnyPerUsd negative", rate("-7.2"), kBad},
      {"no sources", sources("[]"), kBad},
      {"http source", sources(R"(["http://example.com/pricing"])"), kBad},
      {"user name", sources(R"(["https://user@example.com/pricing"])"), kBad},
      {"password", sources(R"(["https://:secret@example.com/pricing"])"), kBad},
      {"relative source", sources(R"(["/pricing"])"), kBad},
  });
}

TEST(CatalogTest, TopLevelEmptyModelsList) {
  std::string text = sample_catalog();
  // An empty models array is valid JSON with every key present, so it fails on the top-level
  // checks instead.
  size_t start = text.find("\"models\": [");
  ASSERT_NE(start, std::string::npos);
  text = text.substr(0, start) + "\"models\": []\n}\n";
  EXPECT_EQ(parse_catalog(text).error().message, kCatalogInvalidTopLevel);
}

// Replaces the sample's models with `count` minimal models m0, m1 and so on, each with only
// required fields and the sample's first source; the top-level fields stay as in the sample.
std::string catalog_with_models(size_t count) {
  std::string text = sample_catalog();
  size_t start = text.find("\"models\": [");
  std::string models;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) models += ",";
    models +=
        R"({"id":"m)" + std::to_string(i) +
        R"(","currency":"USD","sourceUrl":"https://example.com/pricing","rates":{"input":1,"output":2}})";
  }
  return text.substr(0, start) + "\"models\": [" + models + "]\n}\n";
}

TEST(CatalogTest, ModelCountLimit) {
  EXPECT_TRUE(parse_catalog(catalog_with_models(1)).ok());
  // 5000 models are accepted and the last is found by id at index 4999; 5001 models fail as a
  // top-level error.
  Result<Catalog> at_limit = parse_catalog(catalog_with_models(5000));
  ASSERT_TRUE(at_limit.ok()) << at_limit.error().message;
  EXPECT_EQ(find_model(*at_limit, "m4999"), &at_limit->models[4999]);
  EXPECT_EQ(parse_catalog(catalog_with_models(5001)).error().message, kCatalogInvalidTopLevel);
}

TEST(CatalogTest, ModelPriceAndSourceChecks) {
  const std::string_view kBad = kModelInvalidPriceOrSource;
  // Replaces the plain model's whole rates object.
  auto plain_rates = [](std::string rates) {
    return std::vector<Edit>{{kPlainRates, "\"rates\": " + rates}};
  };
  // The pattern reaches into the following rates line because the banded model cites the same
  // source; only the plain model's source is followed by an input rate of 1.
  auto plain_source = [](std::string url) {
    return std::vector<Edit>{
        {"\"sourceUrl\": \"https://example.com/pricing\",\n      \"rates\": {\"input\": 1",
         "\"sourceUrl\": \"" + url + "\",\n      \"rates\": {\"input\": 1"}};
  };
  // Rates must lie from 0 to one million inclusive, negative zero included, and the rule covers
  // cached, cache-write and off-peak rates. sourceUrl must be byte-equal to a listed address, so
  // an address that differs only in the case of its scheme fails.
  run_cases({
      {"currency lower case",
       {{R"("currency": "USD",
      "sourceUrl")",
         R"("currency": "usd",
      "sourceUrl")"}},
       kBad},
      {"currency EUR", {{R"("currency": "CNY")", R"("currency": "EUR")"}}, kBad},
      {"negative rate", plain_rates(R"({"input": -1, "output": 2})"), kBad},
      {"rate above a million", plain_rates(R"({"input": 1000000.5, "output": 2})"), kBad},
      {"rate of a million", plain_rates(R"({"input": 1000000, "output": 2})"), ""},
      {"negative zero rate", plain_rates(R"({"input": -0.0, "output": 2})"), ""},
      {"bad cached rate", plain_rates(R"({"input": 1, "cachedInput": -0.5, "output": 2})"), kBad},
      {"bad cache-write rate", plain_rates(R"({"input": 1, "cacheWriteInput": 1e7, "output": 2})"),
       kBad},
      {"source not listed", plain_source("https://example.net/pricing"), kBad},
      // The address parses and is allowed, but is not byte-equal to the listed one.
      {"source in capitals", plain_source("HTTPS://example.com/pricing"), kBad},
      {"source not https",
       {{R"("sourceUrl": "https://example.org/prices")",
         R"("sourceUrl": "ftp://example.org/prices")"}},
       kBad},
      {"bad off-peak rate",
       {{R"("offPeakRates": {"input": 1,)", R"("offPeakRates": {"input": -1,)"}},
       kBad},
      // Step 10 comes before the name check of the same model.
      {"price before name",
       {{R"("id": "plain-1")", R"("id": "Plain-1")"},
        {R"({"input": 1, "cachedInput": 0.1, "cacheWriteInput": null, "output": 2})",
         R"({"input": -1, "output": 2})"}},
       kBad},
  });
}

// The only model-name error here: ids and aliases use lower-case letters, digits, '-', '.' and
// '_', and are 1 to 160 bytes long. A name may not repeat anywhere in the list, whether as an id,
// as an alias of the same or another model, or as a later id equal to an earlier alias.
TEST(CatalogTest, ModelNameChecks) {
  const std::string_view kBad = kModelInvalidName;
  auto id = [](std::string v) {
    return std::vector<Edit>{{R"("id": "plain-1")", "\"id\": \"" + v + "\""}};
  };
  run_cases({
      {"upper-case id", id("Plain-1"), kBad},
      {"empty id", id(""), kBad},
      {"space in id", id("plain 1"), kBad},
      {"slash in id", id("vendor/plain-1"), kBad},
      {"all allowed bytes", id("az09-._"), ""},
      {"160 bytes", id(std::string(160, 'a')), ""},
      {"161 bytes", id(std::string(161, 'a')), kBad},
      {"alias equal to its own id", {{R"(["plain-1-alias"])", R"(["plain-1"])"}}, kBad},
      {"alias repeated in its model", {{R"(["plain-1-alias"])", R"(["a", "a"])"}}, kBad},
      {"alias equal to another id",
       {{R"("aliases": [],)", R"("aliases": ["plain-1-alias"],)"}},
       kBad},
      {"id equal to an earlier alias", {{R"("id": "peak-1")", R"("id": "plain-1-alias")"}}, kBad},
      {"empty alias", {{R"(["plain-1-alias"])", R"([""])"}}, kBad},
  });
}

TEST(CatalogTest, PeakScheduleChecks) {
  // Builds the whole peakSchedule object from three JSON texts.
  auto schedule = [](std::string weekdays, std::string hours, std::string dates) {
    return std::vector<Edit>{{kPeakSchedule, R"("peakSchedule": {"weekdays": )" + weekdays +
                                                 R"(, "utcHours": )" + hours +
                                                 R"(, "excludedDates": )" + dates + "}"}};
  };
  const std::string_view kBad = kPeakRulesInvalid;
  // Off-peak rates and a schedule must appear together, and a null schedule counts as absent.
  // Weekdays run 1 to 7, with at least one. Hour pairs are [start, end) with start < end ≤ 24 and
  // at least one pair, so a range over midnight must be split into two pairs. excludedDates is
  // optional and holds real calendar dates without a time, leap days only in leap years.
  run_cases({
      {"off-peak without schedule", {{",\n      " + kPeakSchedule, ""}}, kPeakRulesIncomplete},
      {"schedule without off-peak", {{kOffPeak, ""}}, kPeakRulesIncomplete},
      {"null schedule", {{kPeakSchedule, R"("peakSchedule": null)"}}, kPeakRulesIncomplete},
      {"full week", schedule("[1, 2, 3, 4, 5, 6, 7]", "[[0, 24]]", "[]"), ""},
      {"weekday 0", schedule("[0]", "[[0, 8]]", "[]"), kBad},
      {"weekday 8", schedule("[8]", "[[0, 8]]", "[]"), kBad},
      {"no weekdays", schedule("[]", "[[0, 8]]", "[]"), kBad},
      {"hours to midnight", schedule("[1]", "[[22, 24]]", "[]"), ""},
      {"over midnight as two pairs", schedule("[1]", "[[22, 24], [0, 2]]", "[]"), ""},
      {"hours over midnight", schedule("[1]", "[[22, 2]]", "[]"), kBad},
      {"empty hour range", schedule("[1]", "[[8, 8]]", "[]"), kBad},
      {"hour 25", schedule("[1]", "[[0, 25]]", "[]"), kBad},
      {"no hours", schedule("[1]", "[]", "[]"), kBad},
      {"excluded dates absent",
       {{R"(,
                       "excludedDates": ["2026-01-01"])",
         ""}},
       ""},
      {"impossible date", schedule("[1]", "[[0, 8]]", R"(["2026-02-30"])"), kBad},
      {"leap day", schedule("[1]", "[[0, 8]]", R"(["2028-02-29"])"), ""},
      {"no leap day", schedule("[1]", "[[0, 8]]", R"(["2026-02-29"])"), kBad},
      {"date with time", schedule("[1]", "[[0, 8]]", R"(["2026-01-01T00:00:00Z"])"), kBad},
      {"not a date", schedule("[1]", "[[0, 8]]", R"(["holiday"])"), kBad},
      {"month 13", schedule("[1]", "[[0, 8]]", R"(["2026-13-01"])"), kBad},
  });
}

TEST(CatalogTest, BandChecks) {
  // Replaces the banded model's first band with the given bounds, keeping its rates.
  auto band = [](std::string bounds) {
    return std::vector<Edit>{
        {kBand1, "{" + bounds + R"("rates": {"input": 14.4, "output": 28.8}})"}};
  };
  // Each generated band has no bounds and ends with a comma. Together with kBand1 and the sample's
  // second band, 31 of them make 33 bands and 30 make 32, the most accepted.
  auto plain_bands = [](int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += R"({"rates": {"input": 1, "output": 2}},)";
    return out;
  };
  // Matches the bands key through the first band, including the sample's line break and
  // indentation.
  const std::string kBands = R"("bands": [
        )" + kBand1;
  const std::string_view kBad = kBandInvalid;
  // A band with no bounds is valid. A max alone must be above 0, a min must be below its max, and
  // no bound may be negative, for input and output alike. Band rates follow the same range as
  // model rates.
  run_cases({
      {"33 bands", {{kBands, R"("bands": [)" + plain_bands(31) + kBand1}}, kTooManyBands},
      {"32 bands", {{kBands, R"("bands": [)" + plain_bands(30) + kBand1}}, ""},
      {"only max input 0", band(R"("maxInputTokens": 0, )"), kBad},
      {"only max input 32000", band(R"("maxInputTokens": 32000, )"), ""},
      {"only min output 200", band(R"("minOutputTokens": 200, )"), ""},
      {"min equals max", band(R"("minInputTokens": 32000, "maxInputTokens": 32000, )"), kBad},
      {"min below max", band(R"("minInputTokens": 32000, "maxInputTokens": 32001, )"), ""},
      {"negative min input", band(R"("minInputTokens": -1, )"), kBad},
      {"negative min output", band(R"("minOutputTokens": -1, )"), kBad},
      {"only max output 0", band(R"("maxOutputTokens": 0, )"), kBad},
      {"output min equals max", band(R"("minOutputTokens": 5, "maxOutputTokens": 5, )"), kBad},
      {"bad band rate",
       {{R"({"input": 14.4, "output": 28.8})", R"({"input": 14.4, "output": -28.8})"}},
       kBad},
      {"no bounds", band(""), ""},
  });
}

TEST(CatalogTest, ModelsAreCheckedInOrderAndTheFirstFailureWins) {
  // The first model fails its name check, the second its price check: the name message wins.
  EXPECT_EQ(parse_catalog(apply({{R"("id": "plain-1")", R"("id": "PLAIN")"},
                                 {R"("input": 2, "cachedInput": 0.2)",
                                  R"("input": -2, "cachedInput": 0.2)"}}))
                .error()
                .message,
            kModelInvalidName);
  // A top-level failure hides every model failure.
  EXPECT_EQ(parse_catalog(apply({{R"("id": "plain-1")", R"("id": "PLAIN")"},
                                 {R"("schemaVersion": 1,)", R"("schemaVersion": 3,)"}}))
                .error()
                .message,
            kCatalogInvalidTopLevel);
  // Within one model, the schedule pair check comes before the band checks.
  EXPECT_EQ(parse_catalog(
                apply({{kOffPeak, ""},
                       {kBand1, R"({"maxInputTokens": 0, "rates": {"input": 1, "output": 1}})"}}))
                .error()
                .message,
            kPeakRulesIncomplete);
}

TEST(CatalogTest, DamagedDocumentsGetOneOfTheMessages) {
  // Every message constant the reader has; a damaged document must fail with one of these and
  // never with any other text.
  const std::set<std::string_view> messages = {kCatalogTooLarge,
                                               kCatalogIncompatibleJson,
                                               kCatalogInvalidTopLevel,
                                               kModelInvalidPriceOrSource,
                                               kModelInvalidName,
                                               kPeakRulesIncomplete,
                                               kPeakRulesInvalid,
                                               kTooManyBands,
                                               kBandInvalid};
  const std::string sample = sample_catalog();
  // A fixed seed makes the 3000 rounds repeat the same damage on every run.
  std::mt19937 random(20261216);
  // Replacement bytes are JSON punctuation, digits, letters of the literals, a space, a backslash
  // and one byte that is never valid in UTF-8.
  const std::string_view bytes = "{}[],:\"0123456789.-eEnulltrue \\\xFF";
  for (int round = 0; round < 3000; ++round) {
    std::string text = sample;
    // One to three edits per round, each at a random position.
    int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = random() % text.size();
      // Replace one byte, erase 1 to 8 bytes (erase stops at the end of the text), insert one
      // byte, or cut the text at the position.
      switch (random() % 4) {
        case 0:
          text[at] = bytes[random() % bytes.size()];
          break;
        case 1:
          text.erase(at, 1 + random() % 8);
          break;
        case 2:
          text.insert(at, 1, bytes[random() % bytes.size()]);
          break;
        default:
          // Cutting may leave an empty text, which ends the edit loop through its condition.
          text.resize(at);
          break;
      }
    }
    Result<Catalog> result = parse_catalog(text);
    // A damaged text can still be valid, for example after a digit changes, so only failures are
    // checked.
    if (!result.ok()) {
      EXPECT_TRUE(messages.count(result.error().message)) << result.error().message;
    }
  }
}

// Bounds as these calls show: required rates and present optional ones must be finite and lie from
// 0 to 1,000,000. NaN and either infinity fail, and so does any negative value, even -1e-300.
TEST(CatalogTest, RatesAreValid) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(rates_are_valid({0, std::nullopt, std::nullopt, 0}));
  EXPECT_TRUE(rates_are_valid({1'000'000, 1'000'000, 1'000'000, 1'000'000}));
  // Negative zero compares equal to 0, so it passes the lower bound.
  EXPECT_TRUE(rates_are_valid({-0.0, -0.0, std::nullopt, 0}));
  EXPECT_FALSE(rates_are_valid({nan, std::nullopt, std::nullopt, 0}));
  EXPECT_FALSE(rates_are_valid({0, std::nullopt, std::nullopt, inf}));
  EXPECT_FALSE(rates_are_valid({0, nan, std::nullopt, 0}));
  EXPECT_FALSE(rates_are_valid({0, std::nullopt, -inf, 0}));
  EXPECT_FALSE(rates_are_valid({0, std::nullopt, std::nullopt, -1e-300}));
}

}  // namespace
}  // namespace zorvane::pricing
