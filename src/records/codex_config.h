// Reading the model provider from the Codex CLI's `config.toml`. Reads one file, keeps no
// state; thread-safe.
#ifndef ZORVANE_RECORDS_CODEX_CONFIG_H_
#define ZORVANE_RECORDS_CODEX_CONFIG_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::records {

// The top-level `model_provider` of `config.toml` in the Codex home (paths::codex_home():
// $CODEX_HOME when set, else ~/.codex), the text between its double quotes taken unchanged;
// nothing when the home, the file, the key or the quotes are missing, or the file is not UTF-8.
// Only lines before the first table header ("[...") count; the first usable line wins.
// Never fails.
std::optional<std::string> read_model_provider();
// The same for the `config.toml` in `codex_home`.
std::optional<std::string> read_model_provider(const std::filesystem::path& codex_home);
// The same on the file's text.
std::optional<std::string> model_provider_from_text(std::string_view config_text);

}  // namespace zorvane::records

#endif  // ZORVANE_RECORDS_CODEX_CONFIG_H_
