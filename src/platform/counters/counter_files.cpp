#include "platform/counters/counter_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "util/os_error.h"

namespace zorvane::platform::counters {
namespace {

// Whether reads from offset 0 of this open file give what the kernel holds now.
bool regenerated_on_read(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
}

// The file from offset 0, until a read answers 0: a kernel file of many records hands over one
// page or so a read, so a short read is not its end.
ssize_t read_from_start(int fd, std::string& out) {
  out.clear();
  size_t chunk = 16 * 1024;
  for (;;) {
    size_t at = out.size();
    out.resize(at + chunk);
    ssize_t n = ::pread(fd, out.data() + at, chunk, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) {
      out.resize(at);
      continue;
    }
    if (n < 0) {
      out.resize(at);
      return -1;
    }
    out.resize(at + static_cast<size_t>(n));
    if (n == 0) return 0;
  }
}

}  // namespace

Result<std::string> CounterFiles::read(const std::filesystem::path& path, int* error_number) {
  const auto fail = [error_number](int error) {
    if (error_number != nullptr) *error_number = error;
    return os_error(error);
  };
  std::string text;
  auto kept = open_.find(path.native());
  if (kept != open_.end()) {
    kept->second.read_since_sweep = true;
    if (read_from_start(kept->second.fd.get(), text) == 0) return text;
    open_.erase(kept);
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return fail(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode)) {
    if (error_number != nullptr) *error_number = EINVAL;
    return make_error("not a regular file");
  }
  bool keep = regenerated_on_read(fd.get());
  if (read_from_start(fd.get(), text) != 0) return fail(errno);
  if (keep) open_.emplace(path.native(), Kept{std::move(fd)});
  return text;
}

void CounterFiles::close_unread() {
  std::erase_if(open_, [](const auto& entry) { return !entry.second.read_since_sweep; });
  for (auto& [path, kept] : open_) kept.read_since_sweep = false;
}

}  // namespace zorvane::platform::counters
