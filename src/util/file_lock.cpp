#include "util/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <utility>

#include "util/os_error.h"

namespace zorvane {

Result<FileLock> FileLock::acquire(const std::filesystem::path& path) {
  // Reading is all flock needs, so a lock file made by another user, or one on a file system
  // now mounted read-only, can still be locked. Without O_CLOEXEC a child started while the
  // lock is held would keep it after this holder is gone; without O_NONBLOCK a FIFO at the path
  // would hold the open itself.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644));
  if (!fd.valid()) return os_error(errno);
  int locked;
  do {
    locked = ::flock(fd.get(), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return os_error(errno);
  return FileLock(std::move(fd));
}

}  // namespace zorvane
