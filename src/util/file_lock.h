// An exclusive advisory lock on a whole file or folder that holds across processes: flock(2) on
// a descriptor of its own, so two processes (or two holders in one) that lock the same file wait
// for each other. The lock goes with the descriptor, which is closed when the holder is
// destroyed, and never passes to a child process. What is locked is the file the path names
// when the lock is had: a holder that waited on a file removed or replaced meanwhile takes the
// one now at the path instead. A lock file removed while someone holds it still lets a newcomer
// in beside that holder; only a folder, which cannot be removed while it holds files, is proof
// against that. Thread-compatible: one holder, one owner.
#ifndef ZORVANE_UTIL_FILE_LOCK_H_
#define ZORVANE_UTIL_FILE_LOCK_H_

#include <filesystem>

#include "util/file_io.h"
#include "util/result.h"

namespace zorvane {

class FileLock {
 public:
  // Opens the file at `path` (made empty, mode 0644 less the umask, when missing) and waits
  // until this holder has its exclusive lock. A file that cannot be opened or locked answers
  // the system's message ("Permission denied (os error 13)").
  static Result<FileLock> acquire(const std::filesystem::path& path);
  // Waits until this holder has the exclusive lock of the folder at `path`, which must exist.
  static Result<FileLock> acquire_folder(const std::filesystem::path& path);

  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;
  // Closing the descriptor releases the lock.
  ~FileLock() = default;

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

}  // namespace zorvane

#endif  // ZORVANE_UTIL_FILE_LOCK_H_
