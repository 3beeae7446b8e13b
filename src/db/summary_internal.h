// dashboard_summary with the size of the parts the table is read in given, for tests. Private
// to the ledger store.
#ifndef ZORVANE_DB_SUMMARY_INTERNAL_H_
#define ZORVANE_DB_SUMMARY_INTERNAL_H_

#include "db/summary.h"

namespace zorvane::db::internal {

Result<DashboardSummary> dashboard_summary_in_parts(const Database& database, Day today,
                                                    int64_t rows_per_part);

}  // namespace zorvane::db::internal

#endif  // ZORVANE_DB_SUMMARY_INTERNAL_H_
