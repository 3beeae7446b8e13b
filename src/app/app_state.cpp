#include "app/app_state.h"

#include <cstdlib>

#include "util/paths.h"

namespace zorvane::app {

Result<std::filesystem::path> database_path() {
  std::optional<std::filesystem::path> folder = paths::app_data_dir();
  if (!folder) return make_error("无法确定应用数据目录：没有 HOME 目录");
  return *folder / db::kLedgerFileName;
}

std::filesystem::path codex_home_dir() {
  if (const char* home = std::getenv("CODEX_HOME")) return std::filesystem::path(home);
  if (std::optional<std::filesystem::path> profile = paths::home_dir()) return *profile / ".codex";
  return ".codex";
}

}  // namespace zorvane::app
