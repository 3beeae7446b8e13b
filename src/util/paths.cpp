/*
 * Resolves per-user folders from the environment and falls back to the home folder. The home
 * folder comes from $HOME or, failing that, from the password database entry for the real user id.
 * The XDG-style folders take their variable only when it holds an absolute path, while codex_home
 * takes $CODEX_HOME as it stands. running_program_file reads the /proc/self/exe link and turns a
 * truncated result or a removed program file into errors.
 */
#include "util/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "util/os_error.h"
#include "util/product_info.h"

namespace zorvane::paths {

namespace {

// An unset, empty or relative value all answer nullopt, so the caller falls back to its home-based
// default; for example, XDG_CACHE_HOME=cache is ignored.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path p(value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::filesystem::path(home);
  // sysconf answers -1 when it knows no limit, so the buffer then falls back to 16384 bytes.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r can return 0 and still leave found null when no entry exists, so both are checked.
  // An empty home field counts as no home.
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> local_data_dir() {
  if (auto p = absolute_env("XDG_DATA_HOME")) return p;
  if (auto home = home_dir()) return *home / ".local" / "share";
  return std::nullopt;
}

std::optional<std::filesystem::path> cache_dir() {
  if (auto p = absolute_env("XDG_CACHE_HOME")) return p;
  if (auto home = home_dir()) return *home / ".cache";
  return std::nullopt;
}

std::optional<std::filesystem::path> config_dir() {
  if (auto p = absolute_env("XDG_CONFIG_HOME")) return p;
  if (auto home = home_dir()) return *home / ".config";
  return std::nullopt;
}

Result<std::filesystem::path> running_program_file() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n < 0) return os_error(errno);
  // readlink adds no terminator and truncates without warning, so a result that fills the whole
  // buffer may be cut off and is reported as too long instead.
  if (static_cast<size_t>(n) == sizeof buf) return os_error(ENAMETOOLONG);
  std::string_view path(buf, static_cast<size_t>(n));
  // The kernel's mark on the link of a program file that has been removed.
  if (path.ends_with(" (deleted)")) return os_error(ENOENT);
  return std::filesystem::path(path);
}

std::optional<std::filesystem::path> codex_home() {
  const char* value = std::getenv("CODEX_HOME");
  if (value != nullptr && *value != '\0') return std::filesystem::path(value);
  if (auto home = home_dir()) return *home / ".codex";
  return std::nullopt;
}

std::optional<std::filesystem::path> app_data_dir() {
  if (auto base = local_data_dir()) return *base / product::kIdentifier;
  return std::nullopt;
}

}  // namespace zorvane::paths
