// daily_usage with the size of the parts a scan is cut into given, for tests. Private to the
// ledger store. Thread-safe, like daily_usage (each call opens its own connections).
#ifndef ZORVANE_DB_DAILY_USAGE_INTERNAL_H_
#define ZORVANE_DB_DAILY_USAGE_INTERNAL_H_

#include "db/daily_usage.h"

namespace zorvane::db::internal {

Result<std::vector<DailyUsage>> daily_usage_in_parts(const Database& database, uint32_t days,
                                                     Day today, int64_t rows_per_part);

// The series by the day statement alone, on `connection`.
Result<std::vector<DailyUsage>> daily_usage_by_statement(Connection& connection, uint32_t days,
                                                         Day today);

}  // namespace zorvane::db::internal

#endif  // ZORVANE_DB_DAILY_USAGE_INTERNAL_H_
