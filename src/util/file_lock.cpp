#include "util/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "util/os_error.h"

namespace zorvane {

namespace {

// Opens `path` with `flags` and locks it, until the file locked is still the one the path
// names: a holder woken on a file that was removed (or renamed over) while it waited would
// otherwise go ahead beside the holder of the file now there.
Result<UniqueFd> open_and_lock(const std::filesystem::path& path, int flags) {
  while (true) {
    UniqueFd fd(::open(path.c_str(), flags, 0644));
    if (!fd.valid()) return os_error(errno);
    int locked;
    do {
      locked = ::flock(fd.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return os_error(errno);
    struct stat held {};
    struct stat named {};
    if (::fstat(fd.get(), &held) != 0) return os_error(errno);
    if (::stat(path.c_str(), &named) != 0) {
      if (errno == ENOENT) continue;  // removed: the next open makes it again
      return os_error(errno);
    }
    if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) return fd;
  }
}

}  // namespace

Result<FileLock> FileLock::acquire(const std::filesystem::path& path) {
  // Reading is all flock needs, so a lock file made by another user, or one on a file system
  // now mounted read-only, can still be locked. Without O_CLOEXEC a child started while the
  // lock is held would keep it after this holder is gone; without O_NONBLOCK a FIFO at the path
  // would hold the open itself.
  ZV_ASSIGN_OR_RETURN(UniqueFd fd,
                      open_and_lock(path, O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  return FileLock(std::move(fd));
}

Result<FileLock> FileLock::acquire_folder(const std::filesystem::path& path) {
  ZV_ASSIGN_OR_RETURN(UniqueFd fd, open_and_lock(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return FileLock(std::move(fd));
}

}  // namespace zorvane
