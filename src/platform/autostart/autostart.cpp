#include "platform/autostart/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>

#include "util/file_io.h"
#include "util/os_error.h"
#include "util/paths.h"
#include "util/product_info.h"
#include "util/text.h"

namespace zorvane::platform::autostart {
namespace {

Error formatted(std::string_view pattern, std::string_view cause) {
  return make_error(text::format(pattern, {cause}));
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

// The temporary file of one write. Windows of this process and other instances may write the
// entry at the same moment, so each write gets a name of its own: with a shared name one
// writer's rename or clean-up takes the file from under another.
std::filesystem::path part_path(const std::filesystem::path& folder) {
  static std::atomic<uint64_t> writes{0};
  return folder / text::format(".{}.{}-{}.part", {kEntryFileName, std::to_string(getpid()),
                                                  std::to_string(writes.fetch_add(1))});
}

// Replaces the entry in one step (a reader sees the old entry or the new one, never a part);
// a part file left by a failure is removed.
Status write_entry(const std::filesystem::path& folder, std::string_view bytes) {
  const std::filesystem::path entry = folder / kEntryFileName;
  const std::filesystem::path part = part_path(folder);
  Status status = write_atomically(entry, part, bytes);
  if (!status.ok()) unlink(part.c_str());
  return status;
}

// The folder first, then the program: a folder that cannot be made is reported before anything
// else, as opening the entry's place comes first.
Status enable(const std::filesystem::path& folder,
              const std::function<Result<std::filesystem::path>()>& locate_program) {
  // Every folder made here is private, a new ~/.config among them.
  if (Status s = create_folders(folder, 0700); !s.ok()) {
    return formatted(messages::kOpenFolder, s.error().message);
  }
  ZV_ASSIGN_OR_RETURN(std::filesystem::path program, locate_program());
  // A desktop entry is UTF-8 text; a path that is not cannot be written into it.
  if (!text::is_valid_utf8(program.string())) {
    return formatted(messages::kWriteEntry, os_error_text(EILSEQ));
  }
  if (Status s = write_entry(folder, entry_text(program)); !s.ok()) {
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
  Result<std::filesystem::path> program = paths::running_program_file();
  if (!program.ok()) return formatted(messages::kLocateProgram, program.error().message);
  return program;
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
