/*
 * Finds the Codex command-line binary. current_cli_search_env captures the environment,
 * codex_cli_candidates turns it into an ordered list of paths, and find_codex_cli returns the
 * first path that is a regular file. The order is CODEX_CLI_PATH, then each PATH directory, then
 * ~/.local/bin, then the npm prefix, then /usr/local, then /usr.
 */
#include "quota/codex_cli.h"

#include <cstdlib>
#include <string_view>

#include "util/paths.h"

namespace zorvane::quota {
namespace {

// An unset variable gives nullopt, while a variable set to the empty string gives an empty string.
std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Where npm puts the platform binary of a global install of @openai/codex.
std::filesystem::path npm_vendor_binary(const std::filesystem::path& prefix) {
#if defined(__aarch64__)
  // The package and target names are fixed at compile time; every build that is not aarch64 looks
  // for the x64 package.
  constexpr const char* kPackage = "codex-linux-arm64";
  constexpr const char* kTriple = "aarch64-unknown-linux-musl";
#else
  constexpr const char* kPackage = "codex-linux-x64";
  constexpr const char* kTriple = "x86_64-unknown-linux-musl";
#endif
  return prefix / "lib" / "node_modules" / "@openai" / "codex" / "node_modules" / "@openai" /
         kPackage / "vendor" / kTriple / "bin" / "codex";
}

}  // namespace

CliSearchEnv current_cli_search_env() {
  CliSearchEnv env;
  env.codex_cli_path = env_value("CODEX_CLI_PATH");
  env.path = env_value("PATH");
  env.home = paths::home_dir();
  env.npm_prefix = env_value("NPM_CONFIG_PREFIX");
  // The lower-case name is read only when the upper-case one is unset, so an empty
  // NPM_CONFIG_PREFIX still wins and is then skipped.
  if (!env.npm_prefix) env.npm_prefix = env_value("npm_config_prefix");
  return env;
}

std::vector<std::filesystem::path> codex_cli_candidates(const CliSearchEnv& env) {
  std::vector<std::filesystem::path> candidates;
  if (env.codex_cli_path) candidates.emplace_back(*env.codex_cli_path);
  if (env.path) {
    std::string_view rest = *env.path;
    while (true) {
      // Empty entries are dropped: "/bin::/usr/bin:" yields only /bin/codex and /usr/bin/codex.
      size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      if (!entry.empty()) candidates.push_back(std::filesystem::path(entry) / "codex");
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (env.home) candidates.push_back(*env.home / ".local" / "bin" / "codex");
  if (env.npm_prefix && !env.npm_prefix->empty()) {
    candidates.push_back(npm_vendor_binary(*env.npm_prefix));
  }
  candidates.push_back(npm_vendor_binary("/usr/local"));
  candidates.push_back(npm_vendor_binary("/usr"));
  return candidates;
}

std::optional<std::filesystem::path> find_codex_cli(const CliSearchEnv& env) {
  for (const std::filesystem::path& candidate : codex_cli_candidates(env)) {
    std::error_code ec;
    // With the error_code overload, a path whose status cannot be read counts as absent instead of
    // throwing. An empty candidate, which comes from an empty CODEX_CLI_PATH, is passed over.
    if (!candidate.empty() && std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace zorvane::quota
