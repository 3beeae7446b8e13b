#include "records/codex_config.h"

#include "util/file_io.h"
#include "util/paths.h"
#include "util/text.h"

namespace zorvane::records {
namespace {

constexpr std::string_view kConfigFileName = "config.toml";
constexpr std::string_view kProviderKey = "model_provider";

}  // namespace

std::optional<std::string> model_provider_from_text(std::string_view config_text) {
  if (!text::is_valid_utf8(config_text)) return std::nullopt;
  std::string_view rest = config_text;
  while (!rest.empty()) {
    size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    line = text::trim(line);
    // Only keys above the first table header belong to the top level.
    if (!line.empty() && line.front() == '[') return std::nullopt;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (text::trim(line.substr(0, equals)) != kProviderKey) continue;
    std::string_view value = text::trim(line.substr(equals + 1));
    // The quoted text is taken as written: escapes are not interpreted.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      return std::string(value.substr(1, value.size() - 2));
    }
  }
  return std::nullopt;
}

std::optional<std::string> read_model_provider(const std::filesystem::path& codex_home) {
  // A folder named config.toml (or anything else that is not a file) reads as no file.
  Result<std::string> content = read_file(codex_home / kConfigFileName);
  if (!content.ok()) return std::nullopt;
  return model_provider_from_text(*content);
}

std::optional<std::string> read_model_provider() {
  std::optional<std::filesystem::path> home = paths::codex_home();
  if (!home) return std::nullopt;
  return read_model_provider(*home);
}

}  // namespace zorvane::records
