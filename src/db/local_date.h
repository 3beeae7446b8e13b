// Calendar dates of the machine's time zone, as the dashboard's periods count them, written
// "%Y-%m-%d". Thread-safe (reads the clock and the process's time zone).
#ifndef ZORVANE_DB_LOCAL_DATE_H_
#define ZORVANE_DB_LOCAL_DATE_H_

#include <chrono>
#include <string>

namespace zorvane::db {

using Day = std::chrono::sys_days;  // a calendar date; no time zone of its own

// Today's date in the local time zone (TZ, else the system's zone).
Day local_today();
// "2026-01-05": four-digit year, two-digit month and day.
std::string format_day(Day day);
// The Monday of the week that holds `day` (weeks start on Monday).
Day week_start(Day day);
// The 1st of the month that holds `day`.
Day month_start(Day day);

}  // namespace zorvane::db

#endif  // ZORVANE_DB_LOCAL_DATE_H_
