// Files in a folder only this user may enter: the folder is created mode 0700 when missing,
// opened without following a link, refused when another user owns it and narrowed to 0700
// otherwise; every file operation then goes through the opened folder, so a path swapped
// behind the program's back cannot redirect a write, a delete or a rename. Thread-compatible.
#ifndef ZORVANE_UPDATER_PRIVATE_FOLDER_H_
#define ZORVANE_UPDATER_PRIVATE_FOLDER_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "util/file_io.h"
#include "util/result.h"

namespace zorvane::updater {

class PrivateFolder {
 public:
  // The error is the system's text "{} (os error {})".
  static Result<PrivateFolder> open(const std::filesystem::path& folder);
  PrivateFolder(PrivateFolder&& other) noexcept = default;
  PrivateFolder& operator=(PrivateFolder&&) = delete;

  // Replaces `name` with a new file of `mode` (owner bits only) holding `bytes`. A symbolic link
  // at the name is refused (ELOOP) and a folder there is an error; anything else is removed
  // first, so no link of any kind is written through.
  Status write_file(const std::string& name, std::string_view bytes, mode_t mode = 0600) const;
  // Removes `name` when something is there; a folder in its place is not removed (an error).
  Status remove_if_present(const std::string& name) const;
  Status rename(const std::string& from, const std::string& to) const;
  // The opened folder's path as it was given.
  const std::filesystem::path& path() const { return path_; }
  // Opens `name` for reading, never through a link and without waiting on a pipe's writer;
  // anything but a regular file is refused (EINVAL), so nothing can keep a reader blocked.
  Result<UniqueFd> open_regular_file(const std::string& name) const;

 private:
  PrivateFolder(std::filesystem::path path, UniqueFd fd)
      : path_(std::move(path)), fd_(std::move(fd)) {}
  std::filesystem::path path_;
  UniqueFd fd_;
};

}  // namespace zorvane::updater

#endif  // ZORVANE_UPDATER_PRIVATE_FOLDER_H_
