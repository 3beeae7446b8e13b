#include "updater/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/file_io.h"
#include "util/os_error.h"

namespace zorvane::updater {

Result<PrivateFolder> PrivateFolder::open(const std::filesystem::path& folder) {
  ZV_RETURN_IF_ERROR(create_folders(folder, 0700));
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return os_error(errno);
  PrivateFolder opened(folder, std::move(fd));
  const int dir = opened.fd_.get();
  struct stat st {};
  if (fstat(dir, &st) != 0) return os_error(errno);
  if (st.st_uid != geteuid()) return os_error(EPERM);
  if ((st.st_mode & 07777) != 0700 && fchmod(dir, 0700) != 0) return os_error(errno);
  return opened;
}

Status PrivateFolder::write_file(const std::string& name, std::string_view bytes,
                                 mode_t mode) const {
  mode &= 0700;
  // A symbolic link at the name is refused, as opening it without following would be.
  struct stat st {};
  if (fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return os_error(ELOOP);
  }
  // Anything else at the name goes first and the new file must be ours: opening an existing
  // name would write through a hard link planted there into the link's target.
  ZV_RETURN_IF_ERROR(remove_if_present(name));
  UniqueFd fd(
      openat(fd_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.valid()) return os_error(errno);
  // The umask may have taken bits away.
  if (fchmod(fd.get(), mode) != 0) return os_error(errno);
  ZV_RETURN_IF_ERROR(write_all(fd.get(), bytes));
  return fd.close();
}

Status PrivateFolder::remove_if_present(const std::string& name) const {
  // Without AT_REMOVEDIR a folder at `name` stays and is reported (EISDIR).
  if (unlinkat(fd_.get(), name.c_str(), 0) != 0 && errno != ENOENT) return os_error(errno);
  return {};
}

Status PrivateFolder::rename(const std::string& from, const std::string& to) const {
  if (renameat(fd_.get(), from.c_str(), fd_.get(), to.c_str()) != 0) return os_error(errno);
  return {};
}

Result<UniqueFd> PrivateFolder::open_regular_file(const std::string& name) const {
  UniqueFd fd(openat(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return os_error(errno);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return os_error(errno);
  if (!S_ISREG(st.st_mode)) return os_error(EINVAL);
  return fd;
}

}  // namespace zorvane::updater
