// Small price lists for the pricing tests: one valid document with a plain model, a model
// with off-peak rates and a model with bands, and a way to derive variants by text edits.
// Thread-compatible.
#ifndef ZORVANE_TESTS_PRICING_CATALOG_SAMPLES_H_
#define ZORVANE_TESTS_PRICING_CATALOG_SAMPLES_H_

#include <string>
#include <string_view>

namespace zorvane::pricing::testing {

inline constexpr std::string_view kSampleSource = "https://example.com/pricing";

// A valid list whose updatedAt is `updated_at`. Models: "plain-1" (alias "plain-1-alias",
// USD 1 / 0.1 / none / 2), "peak-1" (USD 2 / 0.2 / 0.4 / 8 peak, 1 / 0.1 / 0.2 / 4 off-peak,
// Monday to Friday 00:00-08:00 UTC, 2026-01-01 excluded) and "band-1" (CNY 7.2 / 0.72 / none
// / 14.4, band 1 from 100 input tokens, band 2 below 100 input and from 10 output).
std::string sample_catalog(std::string_view updated_at = "2026-09-30T00:00:00Z");

// `text` with the first occurrence of `from` replaced by `to`. Fails the current test when
// `from` does not occur.
std::string replace_once(std::string text, std::string_view from, std::string_view to);

}  // namespace zorvane::pricing::testing

#endif  // ZORVANE_TESTS_PRICING_CATALOG_SAMPLES_H_
