/*
 * Implements the ledger tests' helpers. make_receipt fills a receipt with a fixed session, project
 * and title. exec_sql, query_column and query_int each open a short-lived SQLite connection of
 * their own to the ledger file, so they see and change what the store committed without going
 * through it. ScopedTimeZone sets TZ and reruns tzset when it starts and when it ends.
 * LedgerReplacer keeps a writer thread replacing every receipt, and LedgerTest opens the store's
 * database in a fresh folder before each test.
 */
#include "db/ledger_testing.h"

#include <sqlite3.h>

#include <ctime>

#include "db/ledger_store.h"

namespace zorvane::db::ledger_test {

Receipt make_receipt(std::string turn_id, std::string completed_at,
                     std::optional<std::string> model, int64_t input, int64_t output) {
  Receipt r;
  r.turn_id = std::move(turn_id);
  r.session_id = "session-1";
  // started_at equals completed_at, so a receipt spans no time unless a test sets it apart.
  r.started_at = completed_at;
  r.completed_at = std::move(completed_at);
  r.project_path = "/home/user/work/zorvane";
  r.project_name = "zorvane";
  r.model = std::move(model);
  r.title = "a turn";
  r.usage.input_tokens = input;
  r.usage.output_tokens = output;
  // The total is input plus output; the cached, cache-write and reasoning counts keep their
  // defaults.
  r.usage.total_tokens = input + output;
  return r;
}

namespace {
struct Handle {
  sqlite3* db = nullptr;
  explicit Handle(const std::filesystem::path& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // A five-second busy timeout lets a side connection wait out the write locks of the store or
    // the replacer instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
  }
  ~Handle() { sqlite3_close(db); }
};
}  // namespace

void exec_sql(const std::filesystem::path& ledger, const std::string& sql) {
  Handle h(ledger);
  char* error = nullptr;
  int rc = sqlite3_exec(h.db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql;
  sqlite3_free(error);
}

std::vector<std::string> query_column(const std::filesystem::path& ledger, const std::string& sql) {
  Handle h(ledger);
  sqlite3_stmt* stmt = nullptr;
  std::vector<std::string> out;
  if (sqlite3_prepare_v2(h.db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(h.db) << " in " << sql;
    return out;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    // sqlite3_column_text gives a null pointer for a NULL value, which is recorded as the text
    // "NULL"; other values are copied up to their first NUL byte.
    out.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
  }
  sqlite3_finalize(stmt);
  return out;
}

int64_t query_int(const std::filesystem::path& ledger, const std::string& sql) {
  std::vector<std::string> rows = query_column(ledger, sql);
  EXPECT_EQ(rows.size(), 1u) << sql;
  // After the failed expectation, -1 stands in when there are no rows; std::stoll throws on text
  // that is not a number.
  return rows.empty() ? -1 : std::stoll(rows.front());
}

ScopedTimeZone::ScopedTimeZone(const char* tz) {
  tz_.emplace("TZ", tz);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  // The variable is restored before tzset, so the library reads back the earlier zone.
  tz_.reset();
  tzset();
}

LedgerReplacer::LedgerReplacer(std::filesystem::path ledger, int receipts,
                               std::string completed_at) {
  writer_ = std::thread([this, ledger = std::move(ledger), receipts, completed_at] {
    // Round k deletes every receipt and inserts `receipts` new ones with total_tokens k, all
    // inside one BEGIN IMMEDIATE ... COMMIT. A reader therefore sees a whole state or none of it.
    // For example, 3 receipts in round 4 total 12.
    for (int k = 1; !stop_; ++k) {
      exec_sql(ledger,
               "BEGIN IMMEDIATE; DELETE FROM receipts; "
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(receipts) +
                   ") INSERT INTO receipts (turn_id, session_id, started_at, completed_at, "
                   "model, input_tokens, cached_input_tokens, cache_write_input_tokens, "
                   "output_tokens, reasoning_output_tokens, total_tokens) "
                   "SELECT 't' || i, 's', '" +
                   completed_at + "', '" + completed_at + "', 'gpt-5.4', 1, 0, 0, 0, 0, " +
                   std::to_string(k) + " FROM n; COMMIT;");
      ++states_;
    }
  });
  while (states_ == 0) std::this_thread::yield();
}

LedgerReplacer::~LedgerReplacer() {
  stop_ = true;
  writer_.join();
  // Stops the loop after the current state and expects at least two states to have been committed
  // during the object's life.
  EXPECT_GT(states_, 1);
}

void LedgerTest::SetUp() {
  Result<Database> opened = open_database(ledger());
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  database_ = std::move(opened).value();
}

void LedgerTest::store(const std::vector<Receipt>& receipts) {
  Result<uint64_t> stored = store_batch(db(), receipts, {});
  ASSERT_TRUE(stored.ok()) << stored.error().message;
}

}  // namespace zorvane::db::ledger_test
