// One folder's entries, as the recursive walks read them: the file-change notifier's and the
// session-log discovery's. Reads the file system only; thread-safe.
#ifndef ZORVANE_PLATFORM_WATCH_FOLDER_LISTING_H_
#define ZORVANE_PLATFORM_WATCH_FOLDER_LISTING_H_

#include <filesystem>
#include <string>
#include <vector>

namespace zorvane::platform {

struct FolderEntry {
  // kOther: links, devices, sockets, and entries whose type cannot be learnt.
  enum class Kind { kFolder, kFile, kOther };
  std::string name;
  Kind kind = Kind::kOther;
};

// The entries of `dir` but "." and "..", in the order the system lists them; none when it
// cannot be opened. Links are not followed. The folder is closed before the answer, so a walk
// of a deep tree never holds more than one folder open.
std::vector<FolderEntry> list_folder(const std::filesystem::path& dir);
// The same; when the folder exists but cannot be read, `error` (may be null) receives the
// system's text ("{} (os error {})"). A folder that is not there is no error.
std::vector<FolderEntry> list_folder(const std::filesystem::path& dir, std::string* error);

}  // namespace zorvane::platform

#endif  // ZORVANE_PLATFORM_WATCH_FOLDER_LISTING_H_
