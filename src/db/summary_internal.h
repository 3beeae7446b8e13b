// The summary's two ways, for tests. Private to the ledger store. Over a Database thread-safe
// (each call opens its own connections); over a Connection, one owning thread (the connection's).
#ifndef ZORVANE_DB_SUMMARY_INTERNAL_H_
#define ZORVANE_DB_SUMMARY_INTERNAL_H_

#include "db/summary.h"

namespace zorvane::db::internal {

// dashboard_summary with the size of the parts the table is read in given.
Result<DashboardSummary> dashboard_summary_in_parts(const Database& database, Day today,
                                                    int64_t rows_per_part);

// dashboard_figures with the size of the parts given.
Result<DashboardFigures> dashboard_figures_in_parts(Connection& connection,
                                                    const Database& database, uint32_t days,
                                                    Day today, int64_t rows_per_part);

// The figures (not the catalog's header) by the four period statements and the totals
// statement on `connection`, which dashboard_summary falls back to.
Result<DashboardSummary> summary_by_statements(Connection& connection, Day today,
                                               const pricing::Catalog& catalog);

}  // namespace zorvane::db::internal

#endif  // ZORVANE_DB_SUMMARY_INTERNAL_H_
