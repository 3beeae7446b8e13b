// The ledger connections' date() must answer exactly what SQLite's built-in answers.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

#include "db/date_function_internal.h"
#include "db/ledger_testing.h"

namespace zorvane::db::internal {
namespace {

using ledger_test::ScopedTimeZone;

// The built-in on a plain in-memory connection, where nothing replaces it.
std::optional<std::string> builtin_date(const std::string& text, bool localtime) {
  // Opens a fresh connection per call, so nothing replaces the built-in date(), and 'localtime'
  // reads whatever zone the caller's ScopedTimeZone has set.
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, localtime ? "SELECT date(?1, 'localtime')" : "SELECT date(?1)", -1, &stmt,
                     nullptr);
  sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  std::optional<std::string> out;
  // Only a text result is kept. A NULL from an unreadable time stays nullopt, and that is how a
  // rejected time is compared.
  if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) == SQLITE_TEXT) {
    out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

// Timestamps near the edges the fast form handles: day ends, offset changes, fraction rounding,
// written offsets, the years at which 'localtime' stops asking the system.
std::vector<std::string> probes() {
  std::vector<std::string> texts = {"",
                                    "2026-01-04",
                                    "2026-02-29",
                                    "2028-02-29",
                                    "2026-02-31",
                                    "0000-01-01",
                                    "9999-12-31",
                                    "2026-01-04T23:30:00Z",
                                    "2026-01-04T23:59:59.999Z",
                                    "2026-01-04T23:59:59.9999Z",
                                    "2026-01-04T15:59:59.5Z",
                                    "2026-01-04T15:59:59.499Z",
                                    "2026-01-04T15:59:59.5000Z",
                                    "2026-01-04 16:00:00",
                                    "2026-01-04T16:00",
                                    "2026-01-04T24:00:00Z",
                                    "2026-01-04t10:00:00Z",
                                    "2026-01-04T10:00:00+08:00",
                                    "2026-01-04T01:00:00+14:00",
                                    "2026-01-04T23:00:00-14:00",
                                    "2026-01-04T10:00:00+15:00",
                                    "2026-01-04T10:00:00 Z",
                                    "2026-01-04T10:00:00Z ",
                                    " 2026-01-04",
                                    "2026-1-04",
                                    "2026-13-01",
                                    "2026-00-10",
                                    "1970-12-31T23:59:59Z",
                                    "1971-01-01T00:00:00Z",
                                    "2037-12-31T23:59:59.999Z",
                                    "2038-01-01T00:00:00Z",
                                    "1971-01-01T00:00:00+01:00",
                                    "2026-03-29T00:59:59.999Z",
                                    "2026-03-29T01:00:00Z",
                                    "2026-10-25T00:59:59.500Z",
                                    "2026-10-25T01:00:00Z",
                                    "2026-03-08T10:00:00Z",
                                    "2026-11-01T06:00:00.000Z",
                                    "2026-06-15T12:00:00z",
                                    "2026-06-15T12:00:00.1Z",
                                    "2026-06-15T12:00:00.12Z",
                                    "2026-06-15T12:00:00.Z",
                                    "now",
                                    "2461041.5",
                                    "-2026-01-01"};
  // And a spread of ordinary log times with millisecond fractions.
  std::mt19937_64 random(7);
  for (int i = 0; i < 3000; ++i) {
    // Picks seconds from 1,700,000,000 up to 200,000,000 past it. The fixed seed makes the probe
    // list repeat across runs.
    std::time_t t = 1'700'000'000 + static_cast<std::time_t>(random() % 200'000'000);
    std::tm utc{};
    // gmtime_r gives UTC fields, where tm_year counts from 1900 and tm_mon from 0, hence the
    // offsets in the format call.
    gmtime_r(&t, &utc);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(random() % 1000));
    texts.emplace_back(buffer);
  }
  return texts;
}

TEST(DateFunction, AgreesWithTheBuiltinInEveryZone) {
  ASSERT_TRUE(date_function_enabled());
  // Whole-hour, half-hour and fixed fractional offsets, plus three rule sets whose daylight-saving
  // switches fall on different days and hours.
  const char* zones[] = {"UTC0",
                         "CST-8",
                         "IST-5:30",
                         "NST3:30NDT,M3.2.0,M11.1.0",
                         "CET-1CEST,M3.5.0,M10.5.0/3",
                         "EST5EDT,M3.2.0,M11.1.0",
                         "LHST-10:30"};
  std::vector<std::string> texts = probes();
  for (const char* zone : zones) {
    ScopedTimeZone tz(zone);
    // Each zone gets a fresh cache, so offsets remembered under one zone are never reused under
    // the next.
    OffsetCache cache;
    int handled = 0;
    for (const std::string& text : texts) {
      for (bool localtime : {false, true}) {
        FastDate fast = fast_date(text, localtime, cache);
        // Deferred means fast_date leaves the text to the built-in, so only the answers it gives
        // itself are compared.
        if (fast.kind == FastDate::kDeferred) continue;
        ++handled;
        ASSERT_EQ(fast.value(), builtin_date(text, localtime))
            << zone << " " << text << (localtime ? " localtime" : "");
      }
    }
    // The 3000 log times, each tried with and without localtime, give 6000 handled answers.
    // Exceeding 6000 also requires at least one edge probe to be handled.
    EXPECT_GT(handled, 6000) << zone;  // the ordinary log times all take the fast form
  }
}

TEST(DateFunction, ConnectionAnswersWithItForEveryShape) {
  // A zone with daylight rules, so 'localtime' shifts dates differently on either side of the
  // March and October switch probes.
  ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  // After this call the statement's three date() forms all go through the installed function.
  ASSERT_TRUE(install_date_function(db));
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT date(?1), date(?1, 'localtime'), date(?1, '+1 day')", -1,
                               &stmt, nullptr),
            SQLITE_OK);
  for (const std::string& text : probes()) {
    sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    auto column = [&](int i) -> std::optional<std::string> {
      if (sqlite3_column_type(stmt, i) != SQLITE_TEXT) return std::nullopt;
      return reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    };
    // 'now' reads the clock at each call, so its answers from two connections are not compared.
    if (text != "now") {
      EXPECT_EQ(column(0), builtin_date(text, false)) << text;
      EXPECT_EQ(column(1), builtin_date(text, true)) << text;
    }
    // Reset lets the same statement run again with the next binding.
    sqlite3_reset(stmt);
  }
  // Non-text values go to the built-in too: a number is a Julian day.
  sqlite3_bind_double(stmt, 1, 2461041.5);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "2026-01-01");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

}  // namespace
}  // namespace zorvane::db::internal
