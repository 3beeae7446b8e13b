// File descriptors and whole-buffer file I/O: an owned descriptor, a read that a signal never
// interrupts, reading up to a limit, reading a file, writing everything, replacing a file in
// one step, and a file time in nanoseconds.
// Each call retries what a signal interrupted (EINTR) itself, so no caller does. Errors carry the
// system's text ("No such file or directory (os error 2)"). Thread-compatible.
#ifndef ZORVANE_UTIL_FILE_IO_H_
#define ZORVANE_UTIL_FILE_IO_H_

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "util/result.h"

namespace zorvane {

// Sole owner of one file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  // Closes quietly (for paths that already failed, or that only read).
  void reset();
  // Closes and reports a failed close, which after writing can mean the bytes were lost.
  Status close();

 private:
  int fd_ = -1;
};

// One read(2): the number of bytes read, 0 at the end, or -1 with errno set (never EINTR).
ssize_t read_some(int fd, void* buffer, size_t size);

// The bytes from the descriptor's position to its end, but no more than `limit` of them (a file
// that goes on is cut there: pass the largest size a caller accepts plus one to tell a file
// that is too large). On failure `error_number` (when not null) gets errno.
Result<std::string> read_up_to(int fd, size_t limit, int* error_number = nullptr);

// The bytes of the regular file at `path`, no more than `limit` of them (as read_up_to). Anything
// else at the path is refused ("Is a directory (os error 21)" for a folder, "not a regular file"
// for the rest), so a FIFO or a device there never blocks the caller. On failure `error_number`
// (when not null) gets errno (EINVAL for a file that is not regular).
Result<std::string> read_file(const std::filesystem::path& path, size_t limit = SIZE_MAX,
                              int* error_number = nullptr);

// Writes every byte of `bytes`, however many write(2) calls that takes.
Status write_all(int fd, std::string_view bytes);

// Creates every missing folder of `folder`, each with `mode` (less the umask); folders that
// exist are left as they are.
Status create_folders(const std::filesystem::path& folder, mode_t mode);

// Replaces the file at `path` with `bytes`: they are written to `part_path` (made anew after
// removing whatever stood there, a link included; mode 0666 less the umask), synced, and renamed
// over `path`, so `path` always holds either its old content or all of the new. `part_path` must be
// in the same folder.
Status write_atomically(const std::filesystem::path& path, const std::filesystem::path& part_path,
                        std::string_view bytes);

// A file time (st_mtim, st_ctim) as nanoseconds since the Unix epoch, negative before it.
inline int64_t unix_nanos(const timespec& at) {
  return static_cast<int64_t>(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
}

}  // namespace zorvane

#endif  // ZORVANE_UTIL_FILE_IO_H_
