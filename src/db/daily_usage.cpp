#include "db/daily_usage.h"

#include <algorithm>
#include <map>

#include "db/connection.h"
#include "db/row_internal.h"
#include "db/sqlite.h"
#include "util/json_write.h"

namespace zorvane::db {
namespace {

constexpr const char* kDailySums =
    "SELECT date(completed_at, 'localtime') AS local_date, "
    "COALESCE(SUM(input_tokens), 0), COALESCE(SUM(cached_input_tokens), 0), "
    "COALESCE(SUM(output_tokens), 0), COALESCE(SUM(reasoning_output_tokens), 0), "
    "COALESCE(SUM(total_tokens), 0) "
    "FROM receipts "
    "WHERE date(completed_at, 'localtime') BETWEEN date(?1) AND date(?2) "
    "GROUP BY local_date";

}  // namespace

Result<std::vector<DailyUsage>> daily_usage(const Database& database, uint32_t days) {
  return daily_usage_for(database, days, local_today());
}

Result<std::vector<DailyUsage>> daily_usage_for(const Database& database, uint32_t days,
                                                Day today) {
  uint32_t count = std::clamp<uint32_t>(days, 1, kMaxDailyUsageDays);
  Day start = today - std::chrono::days(count - 1);
  std::string start_text = format_day(start);
  std::string today_text = format_day(today);

  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  ZV_ASSIGN_OR_RETURN(Statement sums, connection.prepare(kDailySums));
  ZV_RETURN_IF_ERROR(sums.bind_text(1, start_text));
  ZV_RETURN_IF_ERROR(sums.bind_text(2, today_text));
  std::map<std::string, DailyUsage, std::less<>> by_date;
  for (;;) {
    ZV_ASSIGN_OR_RETURN(bool row, sums.step());
    if (!row) break;
    DailyUsage day;
    ZV_ASSIGN_OR_RETURN(day.date, sums.text(0));
    ZV_RETURN_IF_ERROR(internal::read_int64_columns(
        sums, 1,
        {&day.input_tokens, &day.cached_input_tokens, &day.output_tokens,
         &day.reasoning_output_tokens, &day.total_tokens}));
    std::string key = day.date;
    by_date.insert_or_assign(std::move(key), std::move(day));
  }

  std::vector<DailyUsage> series;
  series.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::string key = format_day(start + std::chrono::days(i));
    auto found = by_date.find(key);
    if (found != by_date.end()) {
      series.push_back(std::move(found->second));
    } else {
      series.push_back(DailyUsage{std::move(key)});
    }
  }
  return series;
}

void serialize_daily_usage(const DailyUsage& day, std::string& out) {
  json::Writer w(out);
  w.begin_object()
      .field("date", day.date)
      .field("inputTokens", day.input_tokens)
      .field("cachedInputTokens", day.cached_input_tokens)
      .field("outputTokens", day.output_tokens)
      .field("reasoningOutputTokens", day.reasoning_output_tokens)
      .field("totalTokens", day.total_tokens)
      .end_object();
}

}  // namespace zorvane::db
