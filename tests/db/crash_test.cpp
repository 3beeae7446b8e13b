// A writer killed with SIGKILL in the middle of a batch leaves the whole batch or none of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "db/ledger_store.h"
#include "db/ledger_testing.h"

extern char** environ;

namespace zorvane::db {
namespace {

using ledger_test::query_column;
using ledger_test::query_int;

constexpr int kBatch = 200'000;

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Child start_writer(const std::filesystem::path& ledger) {
  int pipe_fds[2];
  EXPECT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  std::string count = std::to_string(kBatch);
  std::string path = ledger.string();
  char* argv[] = {const_cast<char*>(STORE_BATCH_CHILD), path.data(), count.data(), nullptr};
  Child child;
  EXPECT_EQ(posix_spawn(&child.pid, STORE_BATCH_CHILD, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  child.out = fdopen(pipe_fds[0], "r");
  return child;
}

uintmax_t bytes_of(const std::filesystem::path& path) {
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

TEST(Crash, KilledWriterLeavesAllOrNothingOfItsBatch) {
  // Kill when the uncommitted batch has spilled this many bytes of pages into the WAL file.
  const uintmax_t kill_points[] = {64 * 1024, 1024 * 1024, 8 * 1024 * 1024};
  int killed_midway = 0;
  for (uintmax_t kill_at : kill_points) {
    SCOPED_TRACE(kill_at);
    zorvane::testing::TempDir dir;
    std::filesystem::path ledger = dir / kLedgerFileName;
    Result<Database> db = open_database(ledger);
    ASSERT_TRUE(db.ok()) << db.error().message;
    Child child = start_writer(ledger);
    ASSERT_GT(child.pid, 0);
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, child.out), nullptr);
    ASSERT_STREQ(line, "ready\n");

    std::filesystem::path wal = ledger.string() + "-wal";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
        exited = true;
        break;
      }
      if (bytes_of(wal) >= kill_at) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!exited) {
      ASSERT_EQ(kill(child.pid, SIGKILL), 0);
      ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    }
    fclose(child.out);

    int64_t count = query_int(ledger, "SELECT COUNT(*) FROM receipts");
    EXPECT_EQ(query_column(ledger, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    if (WIFSIGNALED(status)) {
      // Killed before COMMIT finished: nothing; killed during it: everything.
      EXPECT_TRUE(count == 0 || count == kBatch) << count;
      if (count == 0) ++killed_midway;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_EQ(count, kBatch);
    }
    // The ledger stays usable for the next writer.
    Result<uint64_t> next = store_batch(*db, {ledger_test::make_receipt("after", "")}, {});
    ASSERT_TRUE(next.ok()) << next.error().message;
    EXPECT_EQ(*next, 1u);
  }
  // At least one kill must have landed inside the transaction for the test to mean anything.
  EXPECT_GE(killed_midway, 1);
}

}  // namespace
}  // namespace zorvane::db
