#include "util/file_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "testing/lock_holder.h"
#include "testing/testing.h"

extern char** environ;

namespace zorvane {
namespace {

// A holder here that waits on a thread of its own: what it got, and what `record` held then.
struct Waiter {
  Waiter(const std::filesystem::path& lock_path, const std::filesystem::path& record)
      : thread([this, lock_path, record] {
          lock = FileLock::acquire(lock_path);
          seen_when_locked = testing::read_file(record);
          taken.store(true);
        }) {}

  Result<FileLock> lock = make_error("not taken");
  std::string seen_when_locked;
  std::atomic<bool> taken{false};
  std::thread thread;  // last: it starts once the rest is made
};

// A holder in another process keeps the lock until it lets go, and a holder here waits for
// exactly that.
TEST(FileLockTest, WaitsForAHolderInAnotherProcess) {
  testing::TempDir dir;
  const std::filesystem::path lock_path = dir / "ledger.lock";
  const std::filesystem::path record = dir / "record";
  testing::LockHolderProcess other(lock_path, record);
  ASSERT_TRUE(other.holding());

  Waiter mine(lock_path, record);
  EXPECT_TRUE(testing::eventually([&] { return testing::someone_waits_for_lock(lock_path); },
                                  std::chrono::seconds(20)));
  EXPECT_TRUE(other.release());
  mine.thread.join();
  ASSERT_TRUE(mine.lock.ok()) << mine.lock.error().message;
  EXPECT_EQ(mine.seen_when_locked, testing::LockHolderProcess::kReleasedMark);
}

// A program started while the lock is held does not keep it once its holder lets go.
TEST(FileLockTest, AChildProgramDoesNotInheritTheLock) {
  testing::TempDir dir;
  const std::filesystem::path lock_path = dir / "ledger.lock";
  pid_t child = -1;
  {
    Result<FileLock> lock = FileLock::acquire(lock_path);
    ASSERT_TRUE(lock.ok()) << lock.error().message;
    const char* argv[] = {"/bin/sleep", "30", nullptr};
    ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ),
              0);
  }
  const int other = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock stayed with the child";
  ::close(other);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// A holder that waited on a file someone removed meanwhile holds nothing that keeps others
// out: it takes the file now at the path instead, and waits for whoever holds that one.
TEST(FileLockTest, AWaiterWhoseFileWasRemovedTakesTheOneNowAtThePath) {
  testing::TempDir dir;
  const std::filesystem::path lock_path = dir / "ledger.lock";
  auto first = std::make_unique<testing::LockHolderProcess>(lock_path);
  ASSERT_TRUE(first->holding());
  const std::filesystem::path record = dir / "record";
  Waiter mine(lock_path, record);
  ASSERT_TRUE(testing::eventually([&] { return testing::someone_waits_for_lock(lock_path); },
                                  std::chrono::seconds(20)));
  std::filesystem::remove(lock_path);
  testing::LockHolderProcess second(lock_path, record);  // makes and locks a new file
  ASSERT_TRUE(second.holding());
  EXPECT_TRUE(first->release());
  // The waiter is woken on the removed file; it must go on to wait for the second holder.
  EXPECT_TRUE(testing::eventually([&] { return testing::someone_waits_for_lock(lock_path); },
                                  std::chrono::seconds(20)))
      << "the waiter did not wait for the holder of the file now at the path";
  EXPECT_FALSE(mine.taken.load()) << "the waiter went ahead beside the second holder";
  EXPECT_TRUE(second.release());
  mine.thread.join();
  ASSERT_TRUE(mine.lock.ok()) << mine.lock.error().message;
  EXPECT_EQ(mine.seen_when_locked, testing::LockHolderProcess::kReleasedMark);
}

TEST(FileLockTest, AFileThatCannotBeMadeIsAnError) {
  testing::TempDir dir;
  Result<FileLock> lock = FileLock::acquire(dir / "missing" / "ledger.lock");
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zorvane
