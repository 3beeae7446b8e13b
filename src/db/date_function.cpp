/*
 * Swaps SQLite's date() on a connection for a fast form that parses ISO-8601 text itself and finds
 * local days through a per-day cache of zone offsets. Anything the fast form cannot answer exactly
 * goes to the built-in date(), run on a private in-memory database. fast_day parses and converts,
 * OffsetCache supplies the local offsets, and fast_date formats the result; date_function keeps
 * the last answer in a state shared by both arities. A one-time self_check compares the fast form
 * with the built-in on edge cases and decides whether install_date_function registers anything.
 * LocalDateReader uses the same path to turn text into a day number.
 */
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "db/date_function_internal.h"

namespace zorvane::db::internal {
namespace {

constexpr int64_t kMsPerDay = 86'400'000;
// SQLite's 'localtime' asks the system's zone only for UTC times in [1971, 2038).
constexpr int64_t kFirstMs = 365LL * kMsPerDay;  // 1971-01-01T00:00:00Z
constexpr int64_t kEndMs = 24837LL * kMsPerDay;  // 2038-01-01T00:00:00Z

// Rounds toward negative infinity, which plain / does not. For example, floor_div(-1, 86400) gives
// q = 0 with remainder -1 and mixed signs, so it returns -1: one second before the epoch falls on
// day -1.
constexpr int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr int64_t days_since_epoch(const std::chrono::year_month_day& date) {
  return std::chrono::sys_days(date).time_since_epoch().count();
}

// Ties both constants to chrono's calendar, so a wrong day count fails the build.
static_assert(days_since_epoch(std::chrono::year(1971) / 1 / 1) * kMsPerDay == kFirstMs);
static_assert(days_since_epoch(std::chrono::year(2038) / 1 / 1) * kMsPerDay == kEndMs);

// Reads `n` ASCII digits at `pos`. REQUIRES: pos + n <= s.size().
inline bool read_digits(std::string_view s, size_t pos, size_t n, int& out) {
  // digit is unsigned, so a byte below '0' wraps to a large value and fails the > 9 test. On
  // failure out is left untouched.
  int value = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    unsigned digit = static_cast<unsigned char>(s[i]) - unsigned{'0'};
    if (digit > 9) return false;
    value = value * 10 + static_cast<int>(digit);
  }
  out = value;
  return true;
}

// Writes exactly ten characters, YYYY-MM-DD, with no terminator. Each year reaching it has four
// digits: either a written year from 0000 to 9999, or the day of a time in 1971–2037 moved by less
// than a day.
void format_days(int64_t days, FastDate& out) {
  std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days))};
  int y = static_cast<int>(date.year());
  unsigned m = static_cast<unsigned>(date.month());
  unsigned d = static_cast<unsigned>(date.day());
  char* buffer = out.date;
  buffer[0] = static_cast<char>('0' + y / 1000 % 10);
  buffer[1] = static_cast<char>('0' + y / 100 % 10);
  buffer[2] = static_cast<char>('0' + y / 10 % 10);
  buffer[3] = static_cast<char>('0' + y % 10);
  buffer[4] = '-';
  buffer[5] = static_cast<char>('0' + m / 10);
  buffer[6] = static_cast<char>('0' + m % 10);
  buffer[7] = '-';
  buffer[8] = static_cast<char>('0' + d / 10);
  buffer[9] = static_cast<char>('0' + d % 10);
}

// The offset SQLite's 'localtime' derives at `t`: local wall-clock fields minus t.
std::optional<int64_t> exact_offset(int64_t t) {
  // localtime_r gives local fields. Read as if they were UTC, they give the wall-clock seconds.
  // For example, t at 00:00 UTC in a +08:00 zone gives wall = t + 28800, so the offset is 28800.
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm local{};
  if (localtime_r(&tt, &local) == nullptr) return std::nullopt;
  int64_t wall = days_since_epoch(std::chrono::year(local.tm_year + 1900) /
                                  std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
                                  std::chrono::day(static_cast<unsigned>(local.tm_mday))) *
                     86400 +
                 local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return wall - t;
}

}  // namespace

// A slot's word: the day (any that fits 32 bits) and the offset (under a day, so it fits too).
constexpr uint64_t pack_slot(int64_t day, int64_t offset) {
  // The day goes in the upper 32 bits and the offset, as a signed 32-bit value, in the lower. A
  // negative offset such as -18000 comes back unchanged through the int32 cast in offset_at.
  return (static_cast<uint64_t>(static_cast<uint32_t>(day)) << 32) |
         static_cast<uint32_t>(static_cast<int32_t>(offset));
}
// offset_at never caches day INT32_MIN (cacheable needs day > INT32_MIN), so an empty slot never
// matches a lookup.
constexpr uint64_t kEmptySlot = pack_slot(INT32_MIN, 0);  // a day no time of 1971-2037 is on

OffsetCache::OffsetCache() {
  for (std::atomic<uint64_t>& slot : slots_) slot.store(kEmptySlot, std::memory_order_relaxed);
}

// The slot index is the day's low bits masked by size - 1, so slots_.size() must be a power of
// two. A negative day still masks to a valid index. Two days that share a slot simply overwrite
// each other.
std::optional<int64_t> OffsetCache::offset_at(int64_t t) {
  int64_t day = floor_div(t, 86400);
  const bool cacheable = day > INT32_MIN && day <= INT32_MAX;
  std::atomic<uint64_t>& slot = slots_[static_cast<size_t>(day) & (slots_.size() - 1)];
  const uint64_t word = slot.load(std::memory_order_relaxed);
  if (cacheable && static_cast<int32_t>(word >> 32) == day) {
    return static_cast<int32_t>(static_cast<uint32_t>(word));
  }
  // A day whose offset is the same at five points six hours apart has it throughout: zones
  // change their offset at most twice a year, never twice within six hours. A day with a
  // change converts each second by itself and keeps nothing.
  int64_t start = day * 86400;
  std::optional<int64_t> first = exact_offset(start);
  bool constant = first.has_value();
  for (int64_t probe : {6 * 3600, 12 * 3600, 18 * 3600, 86399}) {
    if (!constant) break;
    std::optional<int64_t> other = exact_offset(start + probe);
    constant = other && *other == *first;
  }
  // Stores only offsets under a day, so the signed 32-bit half holds them exactly.
  if (constant && cacheable && *first > -86400 && *first < 86400) {
    slot.store(pack_slot(day, *first), std::memory_order_relaxed);
    return *first;
  }
  // If the offset changes during the day, the offset is taken at t itself and not cached. If the
  // first probe failed, constant is false and this path is taken as well.
  return constant ? *first : exact_offset(t);
}

// Any shape it does not parse returns a default FastDay. Callers here act only on kDate and kNull,
// so everything else goes to the built-in.
FastDay fast_day(std::string_view text, bool localtime, OffsetCache& cache) {
  FastDay out;
  if (text.empty()) {  // not a date: NULL
    out.kind = FastDate::kNull;
    return out;
  }
  int y, mo, d;
  // The text must start with exactly YYYY-MM-DD. Impossible dates such as 2026-02-30 fail
  // date.ok() below and are deferred.
  if (text.size() < 10 || !read_digits(text, 0, 4, y) || text[4] != '-' ||
      !read_digits(text, 5, 2, mo) || text[7] != '-' || !read_digits(text, 8, 2, d)) {
    return {};
  }
  std::chrono::year_month_day date{std::chrono::year(y),
                                   std::chrono::month(static_cast<unsigned>(mo)),
                                   std::chrono::day(static_cast<unsigned>(d))};
  if (!date.ok()) return {};

  int64_t written_ms = days_since_epoch(date) * kMsPerDay;
  int tz_minutes = 0;
  if (text.size() > 10) {
    int h, mi, s;
    // The time needs at least 19 characters, 'T' or a space at position 10, and fields in range.
    // Seconds above 59 (leap seconds) are deferred.
    if (text.size() < 19 || (text[10] != 'T' && text[10] != ' ') || !read_digits(text, 11, 2, h) ||
        text[13] != ':' || !read_digits(text, 14, 2, mi) || text[16] != ':' ||
        !read_digits(text, 17, 2, s) || h > 23 || mi > 59 || s > 59) {
      return {};
    }
    size_t pos = 19;
    int ms = 0;
    if (pos < text.size() && text[pos] == '.') {
      size_t digits = 0;
      while (pos + 1 + digits < text.size() && text[pos + 1 + digits] >= '0' &&
             text[pos + 1 + digits] <= '9') {
        ++digits;
      }
      // More than three digits can round into the next second; the built-in decides those.
      if (digits == 0 || digits > 3) return {};
      int fraction = 0;
      read_digits(text, pos + 1, digits, fraction);
      // Scales the fraction to milliseconds: ".5" gives 500, ".49" gives 490.
      ms = fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
      pos += 1 + digits;
    }
    if (pos < text.size()) {
      char c = text[pos];
      // 'Z' or 'z' counts only as the last character. A numeric offset must be exactly ±HH:MM
      // ending the text.
      if ((c == 'Z' || c == 'z') && pos + 1 == text.size()) {
        // UTC
      } else if ((c == '+' || c == '-') && pos + 6 == text.size()) {
        int oh, om;
        if (!read_digits(text, pos + 1, 2, oh) || text[pos + 3] != ':' ||
            !read_digits(text, pos + 4, 2, om) || oh > 14 || om > 59) {
          return {};
        }
        // For example, "+08:00" gives 480. It is subtracted below, so 00:00+08:00 becomes 16:00
        // UTC on the day before.
        tz_minutes = (c == '+' ? 1 : -1) * (oh * 60 + om);
      } else {
        return {};
      }
    }
    // written_ms is the wall time as written, not yet UTC.
    written_ms += h * 3'600'000LL + mi * 60'000LL + s * 1000LL + ms;
  }

  // Without 'localtime' and with no offset (a trailing Z included), the answer is the written date
  // for any four-digit year, with no range check.
  if (!localtime && tz_minutes == 0) {
    out.kind = FastDate::kDate;
    out.day = days_since_epoch(date);  // the written date
    return out;
  }
  int64_t utc_ms = written_ms - tz_minutes * 60'000LL;
  // Only UTC times in [1971, 2038) are answered here. Others are deferred, whether or not
  // 'localtime' was asked.
  if (utc_ms < kFirstMs || utc_ms >= kEndMs) return {};
  if (!localtime) {
    out.kind = FastDate::kDate;
    // For example, "2026-01-04T00:00:00+08:00" is 2026-01-03T16:00Z, so day 2026-01-03.
    out.day = floor_div(utc_ms, kMsPerDay);
    return out;
  }

  // SQLite takes the offset at the time rounded to the nearest second.
  int64_t seconds = floor_div(utc_ms, 1000);
  // Half a second rounds up: 15:59:59.5Z takes its offset at 16:00:00, while 15:59:59.49Z takes it
  // at 15:59:59. This only matters at the second an offset changes.
  int64_t rounded = seconds + (utc_ms - seconds * 1000 >= 500 ? 1 : 0);
  std::optional<int64_t> offset = cache.offset_at(rounded);
  if (!offset) return {};
  out.kind = FastDate::kDate;
  // For example, 2026-01-04T23:30Z in a +01:00 zone is 00:30 local, so the day is 2026-01-05.
  out.day = floor_div(utc_ms + *offset * 1000, kMsPerDay);
  return out;
}

FastDate fast_date(std::string_view text, bool localtime, OffsetCache& cache) {
  FastDay day = fast_day(text, localtime, cache);
  FastDate out;
  out.kind = day.kind;
  if (day.kind == FastDate::kDate) format_days(day.day, out);
  return out;
}

// Statements are finalized before the close, because sqlite3_close refuses a connection that still
// has unfinalized statements.
BuiltinDate::~BuiltinDate() {
  for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
  if (db_ != nullptr) sqlite3_close(db_);
}

// Binds every argument in order, runs the cached statement and returns a copy of its value. Reset
// and clear_bindings leave the statement ready for the next call.
void BuiltinDate::call(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_stmt* stmt = statement(argc);
  if (stmt == nullptr) {
    sqlite3_result_error(ctx, db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory", -1);
    return;
  }
  for (int i = 0; i < argc; ++i) sqlite3_bind_value(stmt, i + 1, argv[i]);
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    sqlite3_result_value(ctx, sqlite3_column_value(stmt, 0));
  } else {
    sqlite3_result_error(ctx, sqlite3_errmsg(db_), -1);
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
}

// A NULL (non-text) result becomes an empty optional. SQLITE_TRANSIENT copies the text, because
// the view need not end in a terminator.
Result<std::optional<std::string>> BuiltinDate::answer(std::string_view text, bool localtime) {
  sqlite3_stmt* stmt = statement(localtime ? 2 : 1);
  if (stmt == nullptr) return make_error(db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
  sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (localtime) sqlite3_bind_text(stmt, 2, "localtime", -1, SQLITE_STATIC);
  Result<std::optional<std::string>> out = std::optional<std::string>();
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    if (sqlite3_column_type(stmt, 0) == SQLITE_TEXT) {
      out = std::optional<std::string>(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
  } else {
    out = make_error(sqlite3_errmsg(db_));
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return out;
}

// Opens the in-memory database on first use and prepares one statement per arity, stored at argc -
// 1. NOMUTEX leaves the connection without SQLite's own locking, so one BuiltinDate must not be
// used by two threads at once.
sqlite3_stmt* BuiltinDate::statement(int argc) {
  if (argc < 1 || argc > 2) return nullptr;
  if (db_ == nullptr &&
      sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
          SQLITE_OK) {
    return nullptr;
  }
  sqlite3_stmt*& stmt = statements_[argc - 1];
  if (stmt == nullptr) {
    const char* sql = argc == 1 ? "SELECT date(?1)" : "SELECT date(?1, ?2)";
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) return nullptr;
  }
  return stmt;
}

// Reads the built-in's answer, including a leading '-' for negative years. For example,
// "2026-01-04" gives 20457.
std::optional<int64_t> day_of_date_text(std::string_view date) {
  const bool negative = date.starts_with('-');
  if (negative) date.remove_prefix(1);
  int y = 0, m = 0, d = 0;
  if (date.size() != 10 || !read_digits(date, 0, 4, y) || date[4] != '-' ||
      !read_digits(date, 5, 2, m) || date[7] != '-' || !read_digits(date, 8, 2, d)) {
    return std::nullopt;
  }
  std::chrono::year_month_day ymd{std::chrono::year(negative ? -y : y),
                                  std::chrono::month(static_cast<unsigned>(m)),
                                  std::chrono::day(static_cast<unsigned>(d))};
  if (!ymd.ok()) return std::nullopt;
  return days_since_epoch(ymd);
}

// The fast form is tried only when the self check passed. A built-in error, or an answer that
// day_of_date_text cannot read, becomes kRefused.
LocalDay LocalDateReader::local_day(std::string_view text) {
  if (date_function_enabled()) {
    FastDay fast = fast_day(text, /*localtime=*/true, offsets_);
    if (fast.kind == FastDate::kDate) return {LocalDay::kDay, fast.day};
    if (fast.kind == FastDate::kNull) return {LocalDay::kNone, 0};
  }
  Result<std::optional<std::string>> slow = builtin_.answer(text, /*localtime=*/true);
  if (!slow.ok()) return {LocalDay::kRefused, 0};
  if (!*slow) return {LocalDay::kNone, 0};
  std::optional<int64_t> day = day_of_date_text(**slow);
  if (!day) return {LocalDay::kRefused, 0};
  return {LocalDay::kDay, *day};
}

namespace {

// Both arities register the same pointer, so this state is shared by date(x) and date(x, m).
struct DateFunctionState {
  OffsetCache offsets;
  BuiltinDate builtin;
  // The last answer of the fast form: one statement often converts the same time several
  // times in a row (the dashboard's totals do it three times per receipt).
  std::string last_text;
  bool last_localtime = false;
  FastDate last;
};

// Only a text first argument goes to the fast form, and with two arguments only when the second is
// exactly "localtime". Any other modifier goes to the built-in.
void date_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* state = static_cast<DateFunctionState*>(sqlite3_user_data(ctx));
  bool localtime = false;
  bool eligible = sqlite3_value_type(argv[0]) == SQLITE_TEXT;
  if (eligible && argc == 2) {
    const unsigned char* modifier = sqlite3_value_text(argv[1]);
    localtime = sqlite3_value_type(argv[1]) == SQLITE_TEXT && modifier != nullptr &&
                std::strcmp(reinterpret_cast<const char*>(modifier), "localtime") == 0;
    eligible = localtime;
  }
  if (eligible) {
    const unsigned char* raw = sqlite3_value_text(argv[0]);
    std::string_view text(reinterpret_cast<const char*>(raw),
                          static_cast<size_t>(sqlite3_value_bytes(argv[0])));
    // A deferred last answer is never reused. Otherwise the answer is reused only for the same
    // text in the same mode.
    if (state->last.kind == FastDate::kDeferred || state->last_localtime != localtime ||
        state->last_text != text) {
      state->last = fast_date(text, localtime, state->offsets);
      state->last_text.assign(text);
      state->last_localtime = localtime;
    }
    const FastDate& fast = state->last;
    if (fast.kind == FastDate::kDate) {
      // The length comes from the buffer's size, since it holds no terminator. TRANSIENT copies
      // the text because state->last changes on the next call.
      sqlite3_result_text(ctx, fast.date, sizeof fast.date, SQLITE_TRANSIENT);
      return;
    }
    if (fast.kind == FastDate::kNull) {
      sqlite3_result_null(ctx);
      return;
    }
  }
  // The built-in gets the original arguments, so every modifier and shape it knows is handled
  // there.
  state->builtin.call(ctx, argc, argv);
}

void destroy_state(void* state) { delete static_cast<DateFunctionState*>(state); }

// Compares the fast form with the built-in on shapes near every edge it handles.
bool self_check() {
  // Each probe runs in both modes, and deferred cases are skipped. Probes near offset changes
  // depend on the system zone at the first call.
  const char* probes[] = {"",
                          "2026-01-04",
                          "2026-02-28",
                          "2028-02-29",
                          "1971-01-01",
                          "2037-12-31",
                          "2026-01-04T23:30:00Z",
                          "2026-01-04T15:59:59.999Z",
                          "2026-01-04T15:59:59.5Z",
                          "2026-01-04T15:59:59.49Z",
                          "2026-01-04 16:00:00",
                          "2026-01-04T00:00:00+08:00",
                          "2026-01-04T23:59:59-05:30",
                          "2026-03-29T01:30:00.123Z",
                          "2026-10-25T00:59:59.999Z",
                          "2026-11-01T06:00:00Z",
                          "1971-01-01T00:00:00Z",
                          "2037-12-31T23:59:59Z",
                          "2026-06-15T12:00:00z",
                          "2026-12-31T23:59:59.999+14:00",
                          "2026-01-01T00:00:00-14:00"};
  BuiltinDate builtin;
  OffsetCache cache;
  for (const char* probe : probes) {
    for (bool localtime : {false, true}) {
      FastDate fast = fast_date(probe, localtime, cache);
      if (fast.kind == FastDate::kDeferred) continue;
      Result<std::optional<std::string>> built_in = builtin.answer(probe, localtime);
      if (!built_in.ok() || fast.value() != *built_in) return false;
    }
  }
  return true;
}

bool enabled_flag() {
  // The check runs once per process, and its answer holds for every later connection.
  static const bool enabled = self_check();
  return enabled;
}

}  // namespace

bool date_function_enabled() { return enabled_flag(); }

bool install_date_function(sqlite3* db) {
  // When disabled, the connection keeps SQLite's own date() and the call still reports success.
  if (!date_function_enabled()) return true;
  auto* state = new DateFunctionState;
  // Deterministic within a statement like the built-in, so date(?1) is computed once.
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  // The two-argument form owns the state through destroy_state. The one-argument form shares the
  // pointer with no destructor, so the state is freed exactly once.
  if (sqlite3_create_function_v2(db, "date", 2, flags, state, date_function, nullptr, nullptr,
                                 destroy_state) != SQLITE_OK) {
    return false;  // SQLite calls destroy_state on failure
  }
  return sqlite3_create_function_v2(db, "date", 1, flags, state, date_function, nullptr, nullptr,
                                    nullptr) == SQLITE_OK;
}

}  // namespace zorvane::db::internal
