#include "util/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/os_error.h"

namespace zorvane {

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status UniqueFd::close() {
  // No retry on EINTR: Linux releases the descriptor even then, and a retry could close a
  // descriptor another thread has just been given.
  if (::close(std::exchange(fd_, -1)) != 0) return os_error(errno);
  return {};
}

ssize_t read_some(int fd, void* buffer, size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

Result<std::string> read_up_to(int fd, size_t limit, int* error_number) {
  std::string bytes;
  char buffer[64 * 1024];
  while (bytes.size() < limit) {
    const size_t want = std::min(sizeof buffer, limit - bytes.size());
    const ssize_t n = read_some(fd, buffer, want);
    if (n < 0) {
      const int error = errno;
      if (error_number != nullptr) *error_number = error;
      return os_error(error);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

Result<std::string> read_file(const std::filesystem::path& path, size_t limit, int* error_number) {
  const auto fail = [error_number](int error) {
    if (error_number != nullptr) *error_number = error;
    return error == EINVAL ? make_error("not a regular file") : os_error(error);
  };
  // Without O_NONBLOCK the open itself would wait for a writer at a FIFO.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return fail(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
  return read_up_to(fd.get(), limit, error_number);
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status create_folders(const std::filesystem::path& folder, mode_t mode) {
  std::filesystem::path partial;
  for (const std::filesystem::path& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return os_error(errno);
  }
  return {};
}

Status write_atomically(const std::filesystem::path& path, const std::filesystem::path& part_path,
                        std::string_view bytes) {
  // A stale part file goes first, and the new one must be ours: a link planted at its name
  // would otherwise carry the bytes into the link's target.
  if (::unlink(part_path.c_str()) != 0 && errno != ENOENT) return os_error(errno);
  UniqueFd part(
      ::open(part_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!part.valid()) return os_error(errno);
  ZV_RETURN_IF_ERROR(write_all(part.get(), bytes));
  if (::fsync(part.get()) != 0) return os_error(errno);
  ZV_RETURN_IF_ERROR(part.close());
  if (::rename(part_path.c_str(), path.c_str()) != 0) return os_error(errno);
  return {};
}

}  // namespace zorvane
