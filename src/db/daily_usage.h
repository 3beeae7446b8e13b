// The dashboard's per-day token series: for each of the last N local calendar days, oldest
// first, the sums of that day's receipts (zeros for a day without any); with its JSON form.
// Thread-safe (each call opens its own connection).
#ifndef ZORVANE_DB_DAILY_USAGE_H_
#define ZORVANE_DB_DAILY_USAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/local_date.h"
#include "util/result.h"

namespace zorvane::db {

struct DailyUsage {
  std::string date;  // local date, "%Y-%m-%d"
  int64_t input_tokens = 0;
  int64_t cached_input_tokens = 0;
  int64_t output_tokens = 0;
  int64_t reasoning_output_tokens = 0;
  int64_t total_tokens = 0;

  bool operator==(const DailyUsage&) const = default;
};

inline constexpr uint32_t kMaxDailyUsageDays = 31;

// Exactly max(1, min(days, 31)) entries ending with the local today.
Result<std::vector<DailyUsage>> daily_usage(const Database& database, uint32_t days);
// The same with `today` given.
Result<std::vector<DailyUsage>> daily_usage_for(const Database& database, uint32_t days, Day today);

void serialize_daily_usage(const DailyUsage& day, std::string& out);

}  // namespace zorvane::db

#endif  // ZORVANE_DB_DAILY_USAGE_H_
