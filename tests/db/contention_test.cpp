// Several processes on one ledger at once: readers and writers wait for each other within the
// busy timeout instead of failing with "database is locked", and first opens of a brand-new
// ledger do not race on the column checks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "db/ledger_store.h"
#include "db/ledger_testing.h"
#include "db/summary.h"

namespace zorvane::db {
namespace {

using ledger_test::make_receipt;
using ledger_test::query_int;

// Runs `body` in `count` forked children; answers how many of them exited non-zero. The body
// answers the child's failure count (0 is success).
template <typename Body>
int run_children(int count, Body body) {
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    pid_t pid = fork();
    if (pid == 0) _exit(body(i) == 0 ? 0 : 1);
    EXPECT_GT(pid, 0);
    children.push_back(pid);
  }
  int failed = 0;
  for (pid_t pid : children) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  return failed;
}

TEST(Contention, ReadersAndWritersWaitInsteadOfFailing) {
  zorvane::testing::TempDir dir;
  const std::filesystem::path ledger = dir.path() / kLedgerFileName;
  ASSERT_TRUE(open_database(ledger).ok());

  constexpr int kChildren = 8;
  constexpr int kRounds = 60;
  int failed = run_children(kChildren, [&](int child) {
    Result<Database> database = open_database(ledger);
    if (!database.ok()) return 1;
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
      if (child % 2 == 0) {
        std::string turn = "turn-" + std::to_string(child) + "-" + std::to_string(round);
        if (!store_batch(*database, {make_receipt(turn, "2026-01-05T10:00:00Z")}, {}).ok()) {
          ++failures;
        }
      } else if (!dashboard_summary(*database).ok()) {
        ++failures;
      }
    }
    return failures;
  });
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(query_int(ledger, "SELECT count(*) FROM receipts"), kChildren / 2 * kRounds);
}

TEST(Contention, FirstOpensOfANewLedgerAllSucceed) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    SCOPED_TRACE(attempt);
    zorvane::testing::TempDir dir;
    const std::filesystem::path ledger = dir.path() / kLedgerFileName;
    int failed = run_children(8, [&](int) {
      Result<Database> opened = open_database(ledger);
      if (!opened.ok()) std::fprintf(stderr, "open: %s\n", opened.error().message.c_str());
      return opened.ok() ? 0 : 1;
    });
    ASSERT_EQ(failed, 0);
    EXPECT_EQ(query_int(ledger, "SELECT count(*) FROM pragma_table_info('file_progress')"), 10);
  }
}

}  // namespace
}  // namespace zorvane::db
