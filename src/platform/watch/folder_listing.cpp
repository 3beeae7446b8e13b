/*
 * Reads one folder's entries with opendir and readdir, skipping "." and "..", and sorts each into
 * folder, file or other. The kind comes from the entry's own type, and lstat is used only when the
 * file system leaves it unknown. The two-argument form reports a failure to open or read as system
 * text, but not a missing path or a non-folder.
 */
#include "platform/watch/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "util/os_error.h"

namespace zorvane::platform {
namespace {

FolderEntry::Kind kind_of(const std::filesystem::path& dir, const std::string& name,
                          unsigned char d_type) {
  switch (d_type) {
    case DT_DIR:
      return FolderEntry::Kind::kFolder;
    case DT_REG:
      return FolderEntry::Kind::kFile;
    case DT_UNKNOWN:
      break;  // the file system does not say: ask for the entry itself
    default:
      return FolderEntry::Kind::kOther;
  }
  struct stat st;
  // lstat does not follow links, so a link is kOther, and an entry removed since readdir listed it
  // is kOther too.
  if (::lstat((dir / name).c_str(), &st) != 0) return FolderEntry::Kind::kOther;
  if (S_ISDIR(st.st_mode)) return FolderEntry::Kind::kFolder;
  if (S_ISREG(st.st_mode)) return FolderEntry::Kind::kFile;
  return FolderEntry::Kind::kOther;
}

}  // namespace

std::vector<FolderEntry> list_folder(const std::filesystem::path& dir) {
  return list_folder(dir, nullptr);
}

std::vector<FolderEntry> list_folder(const std::filesystem::path& dir, std::string* error) {
  std::vector<FolderEntry> entries;
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) {
    // A folder gone or never a folder yields an empty list with no error.
    if (error != nullptr && errno != ENOENT && errno != ENOTDIR) *error = os_error_text(errno);
    return entries;
  }
  // readdir returns null both at the end and on failure, and only a nonzero errno tells them
  // apart, so errno is cleared before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(handle)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    FolderEntry out{entry->d_name};
    out.kind = kind_of(dir, out.name, entry->d_type);
    entries.push_back(std::move(out));
    errno = 0;
  }
  // Entries read before a failure are still returned together with the error.
  if (errno != 0 && error != nullptr) *error = os_error_text(errno);
  ::closedir(handle);
  return entries;
}

}  // namespace zorvane::platform
