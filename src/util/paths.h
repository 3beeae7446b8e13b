// The folders the program uses on Linux. Thread-safe (reads the environment).
#ifndef ZORVANE_UTIL_PATHS_H_
#define ZORVANE_UTIL_PATHS_H_

#include <filesystem>
#include <optional>

#include "util/result.h"

namespace zorvane::paths {

// $HOME, else the password database's home folder.
std::optional<std::filesystem::path> home_dir();
// LocalAppData on Linux: $XDG_DATA_HOME when set to an absolute path, else ~/.local/share.
std::optional<std::filesystem::path> local_data_dir();
// $XDG_CACHE_HOME when absolute, else ~/.cache.
std::optional<std::filesystem::path> cache_dir();
// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::optional<std::filesystem::path> config_dir();

// The running program's file (/proc/self/exe). A file deleted (or replaced by a new one) since
// the start is no longer there: "No such file or directory (os error 2)".
Result<std::filesystem::path> running_program_file();

// The Codex home, for the session logs and config.toml alike: $CODEX_HOME unchanged when set
// and not empty (an empty value counts as unset, as the Codex CLI and most tools treat it),
// else ~/.codex.
std::optional<std::filesystem::path> codex_home();
// The ledger's folder: local_data_dir() / the product identifier.
std::optional<std::filesystem::path> app_data_dir();

}  // namespace zorvane::paths

#endif  // ZORVANE_UTIL_PATHS_H_
