#include "util/file_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "testing/testing.h"

extern char** environ;

namespace zorvane {
namespace {

// Whether /proc/locks shows a holder waiting for the flock of the file at `path`.
bool someone_waits_for(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A holder in another process keeps the lock until it lets go, and a holder here waits for
// exactly that.
TEST(FileLockTest, WaitsForAHolderInAnotherProcess) {
  testing::TempDir dir;
  const std::filesystem::path lock_path = dir / "ledger.lock";
  const std::filesystem::path record = dir / "record";
  int held[2];
  int go[2];
  ASSERT_EQ(::pipe2(held, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Result<FileLock> lock = FileLock::acquire(lock_path);
    char byte = lock.ok() ? 'h' : 'x';
    if (::write(held[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(2);
    std::ofstream(record) << "released by the child";
    ::_exit(lock.ok() ? 0 : 1);  // the lock goes with the process
  }
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'h');

  std::string seen_when_locked;
  Result<FileLock> mine = make_error("not taken");
  std::thread waiter([&] {
    mine = FileLock::acquire(lock_path);
    seen_when_locked = testing::read_file(record);
  });
  EXPECT_TRUE(
      testing::eventually([&] { return someone_waits_for(lock_path); }, std::chrono::seconds(20)));
  byte = 'g';
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  waiter.join();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(mine.ok()) << mine.error().message;
  EXPECT_EQ(seen_when_locked, "released by the child");
  for (int fd : {held[0], held[1], go[0], go[1]}) ::close(fd);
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

TEST(FileLockTest, AFileThatCannotBeMadeIsAnError) {
  testing::TempDir dir;
  Result<FileLock> lock = FileLock::acquire(dir / "missing" / "ledger.lock");
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zorvane
