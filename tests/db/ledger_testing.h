// Shared pieces of the ledger store's tests: a fresh ledger in a temporary folder, receipt
// builders, raw SQL on a side connection, and a scoped time zone. One owning thread.
#ifndef ZORVANE_TESTS_DB_LEDGER_TESTING_H_
#define ZORVANE_TESTS_DB_LEDGER_TESTING_H_

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/receipt.h"
#include "testing/testing.h"

namespace zorvane::db::ledger_test {

// A receipt of `model` completed at `completed_at` with the given counts.
Receipt make_receipt(std::string turn_id, std::string completed_at,
                     std::optional<std::string> model = "gpt-5.4", int64_t input = 1000,
                     int64_t output = 500);

// Runs SQL on a connection of its own; fails the test on error.
void exec_sql(const std::filesystem::path& ledger, const std::string& sql);
// The first column of every row of `sql` as text ("NULL" for null).
std::vector<std::string> query_column(const std::filesystem::path& ledger, const std::string& sql);
int64_t query_int(const std::filesystem::path& ledger, const std::string& sql);

// Sets TZ for the process (and tzset) while alive.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  // Reset before tzset, so the old zone is back when the library reads it again.
  std::optional<zorvane::testing::ScopedEnv> tz_;
};

// While alive, a thread replaces every receipt of `ledger` in one transaction after another:
// each state holds `receipts` receipts completed at `completed_at`, of one input token and k
// total tokens each, k = 1, 2, 3 ... So a total of one state is a multiple of `receipts`.
class LedgerReplacer {
 public:
  LedgerReplacer(std::filesystem::path ledger, int receipts, std::string completed_at);
  ~LedgerReplacer();  // stops after the current state; expects more than one written
  LedgerReplacer(const LedgerReplacer&) = delete;
  LedgerReplacer& operator=(const LedgerReplacer&) = delete;

 private:
  std::atomic<bool> stop_ = false;
  std::atomic<int> states_ = 0;
  std::thread writer_;
};

// A ledger opened with open_database in a fresh temporary folder.
class LedgerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  const Database& db() const { return *database_; }
  std::filesystem::path ledger() const { return dir_ / kLedgerFileName; }
  void store(const std::vector<Receipt>& receipts);

  zorvane::testing::TempDir dir_;
  std::optional<Database> database_;
};

}  // namespace zorvane::db::ledger_test

#endif  // ZORVANE_TESTS_DB_LEDGER_TESTING_H_
