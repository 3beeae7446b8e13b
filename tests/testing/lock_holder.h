// A holder of a file's lock in another process, and what /proc/locks says of those waiting for
// it: how a test stands for a second program on the same files and knows that a holder of its
// own waits for it. Thread-compatible.
#ifndef ZORVANE_TESTS_TESTING_LOCK_HOLDER_H_
#define ZORVANE_TESTS_TESTING_LOCK_HOLDER_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "util/file_lock.h"

namespace zorvane::testing {

// The /proc/locks lines of the flocks, held or waited for, on the file at `path` (none when
// there is no file there).
inline std::vector<std::string> flock_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return lines;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find(" FLOCK ") != std::string::npos && line.find(inode) != std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Whether /proc/locks shows someone waiting for the flock of the file at `path`.
inline bool someone_waits_for_lock(const std::filesystem::path& path) {
  for (const std::string& line : flock_lines(path)) {
    if (line.find("-> FLOCK") != std::string::npos) return true;
  }
  return false;
}

// Whether a process other than this one holds the flock of the file at `path`.
inline bool another_process_holds_lock(const std::filesystem::path& path) {
  const std::string mine = " " + std::to_string(::getpid()) + " ";
  for (const std::string& line : flock_lines(path)) {
    if (line.find("->") == std::string::npos && line.find(mine) == std::string::npos) return true;
  }
  return false;
}

// A child process that takes FileLock::acquire(path), or what `take` answers, and keeps it until
// release() (or the destructor), when it writes `released_mark` to the file `record` (when
// given) and ends. `take` runs in the child and answers a Result of a lock, which the child
// keeps for its life.
class LockHolderProcess {
 public:
  explicit LockHolderProcess(const std::filesystem::path& path,
                             const std::filesystem::path& record = {})
      : LockHolderProcess([path] { return FileLock::acquire(path); }, record) {}

  template <typename Take>
  LockHolderProcess(Take take, const std::filesystem::path& record) {
    int held[2];
    int go[2];
    if (::pipe2(held, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(held[0]);
      ::close(go[1]);            // else the child's own copy would keep its read from ever ending
      const auto lock = take();  // on the child's stack until it ends
      const bool holds = lock.ok();
      char byte = holds ? 'h' : 'x';
      if (::write(held[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) < 0) ::_exit(2);
      if (!record.empty()) std::ofstream(record) << kReleasedMark;
      ::_exit(holds ? 0 : 1);  // the lock goes with the process
    }
    ::close(held[1]);
    ::close(go[0]);
    go_ = go[1];
    char byte = 0;
    holding_ = child_ > 0 && ::read(held[0], &byte, 1) == 1 && byte == 'h';
    ::close(held[0]);
  }
  ~LockHolderProcess() { release(); }
  LockHolderProcess(const LockHolderProcess&) = delete;
  LockHolderProcess& operator=(const LockHolderProcess&) = delete;

  // Whether the child holds the lock (until release()).
  bool holding() const { return holding_; }

  // Lets the child write its mark, end and so release the lock; answers whether it ended well.
  bool release() {
    if (child_ <= 0) return false;
    if (go_ >= 0) {
      // A byte, not only the close: a holder forked later keeps a copy of this end, so the
      // child's read would not see its end.
      const char byte = 'g';
      [[maybe_unused]] const ssize_t sent = ::write(go_, &byte, 1);
      ::close(go_);
      go_ = -1;
    }
    int status = 0;
    const bool ended = ::waitpid(child_, &status, 0) == child_;
    child_ = -1;
    holding_ = false;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  static constexpr const char* kReleasedMark = "released by the other process";

 private:
  pid_t child_ = -1;
  int go_ = -1;
  bool holding_ = false;
};

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_TESTING_LOCK_HOLDER_H_
