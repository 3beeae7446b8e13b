// The dashboard summary as its statements give it: the four periods' costs and the totals.
#include "db/row_internal.h"
#include "db/summary_internal.h"
#include "db/summary_parts_internal.h"
#include "pricing/pricing_state.h"

namespace zorvane::db {
namespace {

// Rows of receipts to price one at a time. Binding ?1 to the empty text switches the date filter
// off so every receipt is returned. Otherwise the local calendar date of completed_at must fall
// between ?1 and ?2, both ends included. The token columns from input_tokens onward start at index
// 2, where cost_between reads them.
constexpr const char* kCostRows =
    "SELECT completed_at, model, input_tokens, cached_input_tokens, cache_write_input_tokens, "
    "output_tokens, reasoning_output_tokens, total_tokens FROM receipts "
    "WHERE (?1 = '' OR date(completed_at, 'localtime') BETWEEN date(?1) AND date(?2))";

// The nine totals as one statement; ?1 today, ?2 the week's start, ?3 the month's start.
constexpr const char* kTotals =
    "SELECT "
    "COALESCE(SUM(CASE WHEN date(completed_at, 'localtime') = date(?1) THEN total_tokens ELSE 0 "
    "END), 0), "
    "COALESCE(SUM(CASE WHEN date(completed_at, 'localtime') BETWEEN date(?2) AND date(?1) THEN "
    "total_tokens ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN date(completed_at, 'localtime') BETWEEN date(?3) AND date(?1) THEN "
    "total_tokens ELSE 0 END), 0), "
    "COALESCE(SUM(total_tokens), 0), COALESCE(SUM(input_tokens), 0), "
    "COALESCE(SUM(cached_input_tokens), 0), COALESCE(SUM(output_tokens), 0), "
    "COALESCE(SUM(reasoning_output_tokens), 0), COUNT(*) FROM receipts";

}  // namespace

// Each matching receipt is priced on its own, because equivalent_cost depends on that receipt's
// model and completed_at. The costs are folded into a PeriodTally, and finish gives the period's
// result. An error from preparing, binding, stepping or reading any row ends the walk and is
// returned.
Result<PeriodCost> cost_between(Connection& connection, std::string_view start,
                                std::string_view end, const pricing::Catalog& catalog) {
  ZV_ASSIGN_OR_RETURN(Statement rows, connection.prepare(kCostRows));
  ZV_RETURN_IF_ERROR(rows.bind_text(1, start));
  ZV_RETURN_IF_ERROR(rows.bind_text(2, end));
  internal::PeriodTally tally;
  for (;;) {
    // step answers false after the last row; a range with no receipts goes straight to finish with
    // an untouched tally.
    ZV_ASSIGN_OR_RETURN(bool row, rows.step());
    if (!row) break;
    // This view belongs to the current row and is used in the same iteration, before the next
    // step.
    ZV_ASSIGN_OR_RETURN(std::string_view completed_at, rows.text_view(0));
    ZV_ASSIGN_OR_RETURN(std::optional<std::string_view> model, rows.optional_text_view(1));
    ZV_ASSIGN_OR_RETURN(records::TokenUsage usage, internal::read_token_usage(rows, 2));
    tally.add(pricing::equivalent_cost(catalog, model, usage, completed_at));
  }
  return tally.finish();
}

// Turns today into the period texts with periods_of and fills a fresh summary. On error the partly
// filled summary is dropped and only the error comes back.
Result<DashboardSummary> internal::summary_by_statements(Connection& connection, Day today,
                                                         const pricing::Catalog& catalog) {
  const PeriodDates dates = periods_of(today);
  DashboardSummary summary;
  ZV_RETURN_IF_ERROR(read_summary_by_statements(connection, dates, catalog, summary));
  return summary;
}

Status internal::read_summary_by_statements(Connection& connection, const PeriodDates& dates,
                                            const pricing::Catalog& catalog, DashboardSummary& s) {
  const std::string& today = dates.today_text;
  ZV_ASSIGN_OR_RETURN(s.cost.today, cost_between(connection, today, today, catalog));
  ZV_ASSIGN_OR_RETURN(s.cost.week, cost_between(connection, dates.week_text, today, catalog));
  ZV_ASSIGN_OR_RETURN(s.cost.month, cost_between(connection, dates.month_text, today, catalog));
  // The empty start disables the date filter in kCostRows, so this walk covers every receipt.
  ZV_ASSIGN_OR_RETURN(s.cost.all, cost_between(connection, "", "", catalog));
  ZV_ASSIGN_OR_RETURN(Statement totals, connection.prepare(kTotals));
  ZV_RETURN_IF_ERROR(totals.bind_text(1, today));
  ZV_RETURN_IF_ERROR(totals.bind_text(2, dates.week_text));
  ZV_RETURN_IF_ERROR(totals.bind_text(3, dates.month_text));
  ZV_ASSIGN_OR_RETURN(bool row, totals.step());
  // An aggregate with no GROUP BY yields one row even on an empty table; a step that still finds
  // none is reported as kQueryReturnedNoRows.
  if (!row) return make_error(kQueryReturnedNoRows);
  // Columns 0 to 8 of kTotals map in order onto these nine fields. Reordering either side pairs
  // totals with the wrong fields.
  return internal::read_int64_columns(
      totals, 0,
      {&s.today_tokens, &s.week_tokens, &s.month_tokens, &s.all_tokens, &s.input_tokens,
       &s.cached_input_tokens, &s.output_tokens, &s.reasoning_output_tokens, &s.turn_count});
}

}  // namespace zorvane::db
