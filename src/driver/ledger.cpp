/*
 * Chooses the ledger path from --data, from the refusal rule or from the default path, then opens
 * it with db::open_database. Each failure to choose a path returns before any open.
 */
#include "driver/ledger.h"

#include <filesystem>
#include <optional>
#include <string>

namespace zorvane::driver {

Result<db::Database> open_ledger(const Args& args, WithoutData without) {
  std::filesystem::path ledger;
  if (std::optional<std::string> dir = args.get("data")) {
    std::error_code ec;
    ledger = std::filesystem::absolute(*dir, ec) / db::kLedgerFileName;
    // A failure to make the folder absolute is reported with the system's message.
    if (ec) return make_error(ec.message());
  } else if (without == WithoutData::kRefuse) {
    return make_error("--data DIR is required");
  } else if (std::optional<std::filesystem::path> fallback = db::default_ledger_path()) {
    ledger = *fallback;
  } else {
    return make_error("no home folder for the default ledger; give --data DIR");
  }
  return db::open_database(ledger);
}

}  // namespace zorvane::driver
