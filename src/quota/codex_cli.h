// Finding the Codex CLI's executable for the quota query. Reads the environment and the file
// system only; thread-safe.
#ifndef ZORVANE_QUOTA_CODEX_CLI_H_
#define ZORVANE_QUOTA_CODEX_CLI_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::quota {

// What the search looks at, taken from the environment by current_cli_search_env().
struct CliSearchEnv {
  std::optional<std::string> codex_cli_path;  // CODEX_CLI_PATH
  std::optional<std::string> path;            // PATH
  std::optional<std::filesystem::path> home;  // the user's home folder
  std::optional<std::string> npm_prefix;      // NPM_CONFIG_PREFIX (or npm_config_prefix)
};

CliSearchEnv current_cli_search_env();

// The candidates in search order: CODEX_CLI_PATH unchanged; "codex" in each PATH entry that is
// not empty (an empty entry would mean the working folder, where anyone could plant a
// "codex"); ~/.local/bin/codex; then the binary of an npm global install under the prefixes
// NPM_CONFIG_PREFIX, /usr/local and /usr.
std::vector<std::filesystem::path> codex_cli_candidates(const CliSearchEnv& env);

// The first candidate that is an existing regular file (links followed), or nothing.
std::optional<std::filesystem::path> find_codex_cli(const CliSearchEnv& env);

}  // namespace zorvane::quota

#endif  // ZORVANE_QUOTA_CODEX_CLI_H_
