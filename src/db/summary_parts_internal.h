// The pieces of the dashboard summary shared by its two ways of reading the table: the one
// pass over the receipts (summary_scan.cpp) and the statements it falls back to
// (summary_statements.cpp). Private to the ledger store. Thread-compatible.
#ifndef ZORVANE_DB_SUMMARY_PARTS_INTERNAL_H_
#define ZORVANE_DB_SUMMARY_PARTS_INTERNAL_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/daily_usage.h"
#include "db/local_date.h"
#include "db/summary.h"
#include "pricing/equivalent_cost.h"

namespace zorvane::db::internal {

// One period's cost, its amounts added in the order the receipts come.
struct PeriodTally {
  double sum = 0;
  PeriodCost cost;

  void add(const pricing::EquivalentCost& priced) {
    if (priced.status == pricing::CostStatus::kPriced && priced.amount) {
      sum += *priced.amount;
      ++cost.priced_receipts;
    } else {
      ++cost.unpriced_receipts;
    }
  }

  PeriodCost finish() const {
    PeriodCost out = cost;
    if (out.unpriced_receipts == 0) {
      out.status = kPeriodComplete;
      out.amount_usd = sum;
    } else if (out.priced_receipts > 0) {
      out.status = kPeriodPartial;
      out.amount_usd = sum;
    } else {
      out.status = kPeriodUnavailable;
    }
    return out;
  }
};

struct PeriodDates {
  Day today, week, month;
  std::string today_text, week_text, month_text;  // "%Y-%m-%d"
};

inline PeriodDates periods_of(Day today) {
  const Day week = week_start(today), month = month_start(today);
  return {today, week, month, format_day(today), format_day(week), format_day(month)};
}

// The days of the daily series read along with the summary: `count` days from `start` (a day
// number); none when count is 0.
struct DayRange {
  int64_t start = 0;
  uint32_t count = 0;
};

// The summary (and the daily series of `range`) from the table read once, in parts of
// `rows_per_part` rows at once when it is large; false when the statements must answer
// instead (a row the parts cannot read as they do).
Result<bool> read_summary_once(Connection& connection, const std::filesystem::path& ledger,
                               const PeriodDates& dates, const DayRange& range,
                               const pricing::Catalog& catalog, int64_t rows_per_part,
                               DashboardSummary& s, std::vector<DailyUsage>& series);

// The same figures (not the daily series) one statement at a time: four cost_between and the
// totals.
Status read_summary_by_statements(Connection& connection, const PeriodDates& dates,
                                  const pricing::Catalog& catalog, DashboardSummary& s);

}  // namespace zorvane::db::internal

#endif  // ZORVANE_DB_SUMMARY_PARTS_INTERNAL_H_
