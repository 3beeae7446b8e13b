// The dashboard's figures: token sums of today, this week (from Monday), this month (from the
// 1st) and all time, the all-time breakdown, the receipt count, and the equivalent cost of each
// period with where the prices came from; with their compact JSON forms.
//
// Periods are local calendar days, both ends included. Nothing is cached: every call reads the
// ledger and prices every receipt anew with one pricing snapshot. Thread-safe (each call opens
// its own connection).
#ifndef ZORVANE_DB_SUMMARY_H_
#define ZORVANE_DB_SUMMARY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/daily_usage.h"
#include "db/database.h"
#include "db/local_date.h"
#include "db/sqlite.h"
#include "pricing/catalog.h"
#include "util/result.h"

namespace zorvane::db {

struct PeriodCost {
  std::optional<double> amount_usd;  // absent exactly when status is "unavailable"
  int64_t priced_receipts = 0;
  int64_t unpriced_receipts = 0;
  std::string status;  // "complete", "partial" or "unavailable"

  bool operator==(const PeriodCost&) const = default;
};

struct CostSummary {
  PeriodCost today;
  PeriodCost week;
  PeriodCost month;
  PeriodCost all;
  std::string pricing_version;
  std::string pricing_source_url;  // the first of pricing_source_urls
  std::vector<std::string> pricing_source_urls;
  std::string pricing_origin;  // "bundled", "cache" or "cloud"
  std::string pricing_updated_at;
  std::optional<std::string> pricing_error;  // the last failed refresh
};

struct DashboardSummary {
  int64_t today_tokens = 0;
  int64_t week_tokens = 0;
  int64_t month_tokens = 0;
  int64_t all_tokens = 0;
  int64_t input_tokens = 0;
  int64_t cached_input_tokens = 0;
  int64_t output_tokens = 0;
  int64_t reasoning_output_tokens = 0;
  int64_t turn_count = 0;
  CostSummary cost;
};

inline constexpr std::string_view kPeriodComplete = "complete";
inline constexpr std::string_view kPeriodPartial = "partial";
inline constexpr std::string_view kPeriodUnavailable = "unavailable";

// The summary for the local today.
Result<DashboardSummary> dashboard_summary(const Database& database);
// The same with `today` given (the periods are counted from it).
Result<DashboardSummary> dashboard_summary_for(const Database& database, Day today);

// What a refresh of the dashboard reads from the whole table: the summary and the daily series
// of `days` days (none for 0; else as daily_usage gives it), from one reading of the table on
// `connection` and, for a large table, one more connection of its own on a second thread.
struct DashboardFigures {
  DashboardSummary summary;
  std::vector<DailyUsage> daily_usage;
};
Result<DashboardFigures> dashboard_figures(Connection& connection, const Database& database,
                                           uint32_t days);
Result<DashboardFigures> dashboard_figures_for(Connection& connection, const Database& database,
                                               uint32_t days, Day today);

// Prices the receipts whose local completion date lies in [start, end] ("%Y-%m-%d" texts);
// an empty start takes every receipt, whatever end is.
// REQUIRES: `connection` is open on the ledger; `catalog` outlives the call.
Result<PeriodCost> cost_between(Connection& connection, std::string_view start,
                                std::string_view end, const pricing::Catalog& catalog);

void serialize_period_cost(const PeriodCost& cost, std::string& out);
void serialize_cost_summary(const CostSummary& cost, std::string& out);
void serialize_dashboard_summary(const DashboardSummary& summary, std::string& out);

}  // namespace zorvane::db

#endif  // ZORVANE_DB_SUMMARY_H_
