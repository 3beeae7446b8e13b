/*
 * Builds the sample price list text for the pricing tests, with a placeholder for updatedAt that
 * replace_once fills in. The exact spelling, spacing and line breaks of the text matter. The
 * catalog tests make their variants by replacing literal substrings of it, and a changed pattern
 * makes those edits fail.
 */
#include "pricing/catalog_samples.h"

#include <gtest/gtest.h>

namespace zorvane::pricing::testing {

std::string sample_catalog(std::string_view updated_at) {
  // The sample holds three models: a USD model with a null cache-write rate, a USD model with peak
  // and off-peak rates and a schedule, and a CNY model with two bands and null notes. The banded
  // model's base yuan rates of 7.2 and 14.4 are 1 and 2 dollars at the listed 7.2 yuan per dollar.
  std::string text = R"({
  "schemaVersion": 1,
  "product": "Zorvane",
  "version": "sample-1",
  "updatedAt": "UPDATED_AT",
  "currency": "USD",
  "cnyPerUsd": 7.2,
  "pricingMode": "standard",
  "sourceUrls": ["https://example.com/pricing", "https://example.org/prices"],
  "models": [
    {
      "id": "plain-1",
      "aliases": ["plain-1-alias"],
      "currency": "USD",
      "sourceUrl": "https://example.com/pricing",
      "rates": {"input": 1, "cachedInput": 0.1, "cacheWriteInput": null, "output": 2},
      "notes": "plain"
    },
    {
      "id": "peak-1",
      "currency": "USD",
      "sourceUrl": "https://example.org/prices",
      "rates": {"input": 2, "cachedInput": 0.2, "cacheWriteInput": 0.4, "output": 8},
      "offPeakRates": {"input": 1, "cachedInput": 0.1, "cacheWriteInput": 0.2, "output": 4},
      "peakSchedule": {"weekdays": [1, 2, 3, 4, 5], "utcHours": [[0, 8]],
                       "excludedDates": ["2026-01-01"]}
    },
    {
      "id": "band-1",
      "aliases": [],
      "currency": "CNY",
      "sourceUrl": "https://example.com/pricing",
      "rates": {"input": 7.2, "cachedInput": 0.72, "output": 14.4},
      "bands": [
        {"minInputTokens": 100, "rates": {"input": 14.4, "output": 28.8}},
        {"maxInputTokens": 100, "minOutputTokens": 10, "rates": {"input": 3.6, "output": 7.2}}
      ],
      "notes": null
    }
  ]
}
)";
  // Only the first occurrence is replaced, and the text has exactly one placeholder.
  return replace_once(std::move(text), "UPDATED_AT", updated_at);
}

std::string replace_once(std::string text, std::string_view from, std::string_view to) {
  // When `from` is absent, the test fails but the text comes back unchanged, so the caller goes on
  // with the unedited document.
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "sample text has no " << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace zorvane::pricing::testing
