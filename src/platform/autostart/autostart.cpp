#include "platform/autostart/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <random>

#include "util/os_error.h"
#include "util/paths.h"
#include "util/product_info.h"
#include "util/text.h"

namespace zorvane::platform::autostart {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

Error formatted(std::string_view pattern, std::string_view cause) {
  return make_error(text::format(pattern, {cause}));
}

// Creates every missing folder of `folder`, each mode 0700 (a new ~/.config is private).
Status make_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const std::filesystem::path& part : folder) {
    partial /= part;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);
  }
  return {};
}

// Exec's value: the program as one quoted argument (backslash before '"', '`', '$' and '\',
// '%' doubled), then the whole value escaped as a desktop-entry string.
std::string exec_value(std::string_view program) {
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += "\" ";
  quoted += kAutostartArgument;
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Writes `bytes` to a fresh temporary name in `folder` and renames it over `name`, so a reader
// sees the old entry or the new one, never a part.
Status write_atomically(const std::filesystem::path& folder, const std::string& name,
                        std::string_view bytes) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return os_error(errno);
  std::random_device random;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = "." + name + "." + std::to_string(random()) + ".tmp";
    fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    close(dir);
    return os_error(error);
  }
  Status status = write_all(fd, bytes);
  if (status.ok() && fsync(fd) != 0) status = os_error(errno);
  if (close(fd) != 0 && status.ok()) status = os_error(errno);
  if (status.ok() && renameat(dir, temp.c_str(), dir, name.c_str()) != 0) status = os_error(errno);
  if (!status.ok()) unlinkat(dir, temp.c_str(), 0);
  close(dir);
  return status;
}

// The folder first, then the program: a folder that cannot be made is reported before anything
// else, as opening the entry's place comes first.
Status enable(const std::filesystem::path& folder,
              const std::function<Result<std::filesystem::path>()>& locate_program) {
  if (Status s = make_folders(folder); !s.ok()) {
    return formatted(messages::kOpenFolder, s.error().message);
  }
  ZV_ASSIGN_OR_RETURN(std::filesystem::path program, locate_program());
  // A desktop entry is UTF-8 text; a path that is not cannot be written into it.
  if (!text::is_valid_utf8(program.string())) {
    return formatted(messages::kWriteEntry, os_error_text(EILSEQ));
  }
  if (Status s = write_atomically(folder, std::string(kEntryFileName), entry_text(program));
      !s.ok()) {
    return formatted(messages::kWriteEntry, s.error().message);
  }
  return {};
}

Status disable(const std::filesystem::path& folder) {
  const std::filesystem::path entry = folder / kEntryFileName;
  if (unlink(entry.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    return formatted(messages::kRemoveEntry, os_error_text(errno));
  }
  return {};
}

}  // namespace

Result<std::filesystem::path> default_folder() {
  std::optional<std::filesystem::path> config = paths::config_dir();
  if (!config) return formatted(messages::kOpenFolder, os_error_text(ENOENT));
  return *config / "autostart";
}

Result<std::filesystem::path> running_program() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n < 0) return formatted(messages::kLocateProgram, os_error_text(errno));
  if (static_cast<size_t>(n) == sizeof buf) {
    return formatted(messages::kLocateProgram, os_error_text(ENAMETOOLONG));
  }
  std::string path(buf, static_cast<size_t>(n));
  // The link of a program file removed (or replaced by an update) since the start.
  if (path.ends_with(kDeletedSuffix)) {
    return formatted(messages::kLocateProgram, os_error_text(ENOENT));
  }
  return std::filesystem::path(path);
}

std::string entry_text(const std::filesystem::path& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         std::string(product::kName) +
         "\n"
         "Exec=" +
         exec_value(program.string()) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Status sync_autostart(bool enabled, const Location& location) {
  if (!enabled) return disable(location.folder);
  return enable(location.folder,
                [&]() -> Result<std::filesystem::path> { return location.program; });
}

Status sync_autostart(bool enabled) {
  ZV_ASSIGN_OR_RETURN(std::filesystem::path folder, default_folder());
  if (!enabled) return disable(folder);
  return enable(folder, running_program);
}

}  // namespace zorvane::platform::autostart
