/*
 * Computes the dashboard summary, and optionally the daily series, by reading the ledger in one
 * pass through read_summary_once, falling back to the per-period statements when that pass
 * declines a row. The public entry points only supply the local today and the default part size,
 * so tests can call the internal forms with their own part size. The pricing snapshot is taken
 * once per call, so every receipt in a call is priced against one catalog, and its header fields
 * are copied into the cost summary whichever way the figures were read.
 */
#include "db/summary.h"

#include <algorithm>

#include "db/daily_usage_internal.h"
#include "db/row_parts_internal.h"
#include "db/summary_internal.h"
#include "db/summary_parts_internal.h"
#include "pricing/pricing_state.h"

namespace zorvane::db {

Result<DashboardSummary> dashboard_summary(const Database& database) {
  return dashboard_summary_for(database, local_today());
}

Result<DashboardSummary> dashboard_summary_for(const Database& database, Day today) {
  return internal::dashboard_summary_in_parts(database, today, internal::kRowsPerPart);
}

Result<DashboardFigures> dashboard_figures(Connection& connection, const Database& database,
                                           uint32_t days) {
  return dashboard_figures_for(connection, database, days, local_today());
}

Result<DashboardFigures> dashboard_figures_for(Connection& connection, const Database& database,
                                               uint32_t days, Day today) {
  return internal::dashboard_figures_in_parts(connection, database, days, today,
                                              internal::kRowsPerPart);
}

Result<DashboardSummary> internal::dashboard_summary_in_parts(const Database& database, Day today,
                                                              int64_t rows_per_part) {
  // Each call opens its own connection on the ledger, which is what lets dashboard_summary be
  // called from any thread.
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  // A days value of 0 asks for no daily series, so only the summary is kept from the figures.
  ZV_ASSIGN_OR_RETURN(DashboardFigures figures,
                      dashboard_figures_in_parts(connection, database, 0, today, rows_per_part));
  return std::move(figures.summary);
}

Result<DashboardFigures> internal::dashboard_figures_in_parts(Connection& connection,
                                                              const Database& database,
                                                              uint32_t days, Day today,
                                                              int64_t rows_per_part) {
  const internal::PeriodDates dates = internal::periods_of(today);
  internal::DayRange range;
  // With days 0 the range keeps count 0, so the single pass fills no series. For example, days 7
  // and today as day number N give count 7 and start N-6, covering N-6 through N inclusive.
  if (days > 0) {
    range.count = std::clamp<uint32_t>(days, 1, kMaxDailyUsageDays);
    range.start = (today - std::chrono::days(range.count - 1)).time_since_epoch().count();
  }

  pricing::PricingSnapshot snapshot = pricing::pricing_snapshot(database.pricing);
  // The catalog is reached through the snapshot, which stays in scope until the return, so every
  // reference to it below is valid.
  const pricing::Catalog& catalog = *snapshot.catalog;

  DashboardFigures figures;
  DashboardSummary& summary = figures.summary;
  ZV_ASSIGN_OR_RETURN(
      bool read, internal::read_summary_once(connection, database.ledger_path, dates, range,
                                             catalog, rows_per_part, summary, figures.daily_usage));
  // A false answer means the single pass met a row it could not read; the summary is reset so the
  // statements start from zero counts.
  if (!read) {
    summary = DashboardSummary{};
    ZV_RETURN_IF_ERROR(internal::read_summary_by_statements(connection, dates, catalog, summary));
    if (days > 0) {
      ZV_ASSIGN_OR_RETURN(figures.daily_usage, daily_usage_by_statement(connection, days, today));
    }
  }
  // These header fields are filled after either way of reading; pricing_source_url stays empty
  // when the catalog lists no source URLs.
  CostSummary& cost = summary.cost;
  cost.pricing_version = catalog.version;
  cost.pricing_source_urls = catalog.source_urls;
  if (!catalog.source_urls.empty()) cost.pricing_source_url = catalog.source_urls.front();
  cost.pricing_origin = std::string(pricing::pricing_source_word(snapshot.source));
  cost.pricing_updated_at = catalog.updated_at;
  cost.pricing_error = snapshot.error;
  return figures;
}

}  // namespace zorvane::db
