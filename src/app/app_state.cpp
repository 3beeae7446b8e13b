#include "app/app_state.h"

#include "util/paths.h"

namespace zorvane::app {

Result<std::filesystem::path> database_path() {
  std::optional<std::filesystem::path> folder = paths::app_data_dir();
  if (!folder) return make_error("无法确定应用数据目录：没有 HOME 目录");
  return *folder / db::kLedgerFileName;
}

std::filesystem::path codex_home_dir() {
  // The monitor reads config.toml through paths::codex_home() as well, so both always agree.
  return paths::codex_home().value_or(".codex");
}

}  // namespace zorvane::app
