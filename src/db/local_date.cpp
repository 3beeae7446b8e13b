/*
 * Converts between the local calendar and sys_days: local_today breaks the current time down in
 * the local zone, and the other functions compute on the date alone.
 */
#include "db/local_date.h"

#include <cstdio>
#include <ctime>

namespace zorvane::db {

using std::chrono::days;

Day local_today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Day(std::chrono::year(local.tm_year + 1900) /
             std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
             std::chrono::day(static_cast<unsigned>(local.tm_mday)));
}

std::string format_day(Day day) {
  std::chrono::year_month_day ymd(day);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buffer;
}

Day week_start(Day day) {
  // iso_encoding: Monday 1 ... Sunday 7.
  unsigned since_monday = std::chrono::weekday(day).iso_encoding() - 1;
  return day - days(since_monday);
}

Day month_start(Day day) {
  std::chrono::year_month_day ymd(day);
  // Keeps the year and month and sets the day to 1, so 2026-01-17 becomes 2026-01-01.
  return Day(ymd.year() / ymd.month() / std::chrono::day(1));
}

}  // namespace zorvane::db
