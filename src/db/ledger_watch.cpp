/*
 * Keeps one ledger connection open across looks and reports whether the ledger may have changed.
 * look reopens the connection, and reports a change, when the file under the path is another one
 * or data_version fails; otherwise it compares data_version with the last value.
 */
#include "db/ledger_watch.h"

#include <sys/stat.h>

#include "db/connection.h"

namespace zorvane::db {

LedgerWatch::LedgerWatch(std::filesystem::path ledger_path) : path_(std::move(ledger_path)) {}

std::optional<std::pair<dev_t, ino_t>> LedgerWatch::file_identity() const {
  struct stat st {};
  // A missing file gives nullopt, which differs from any identity recorded while the file existed,
  // so look resets.
  if (::stat(path_.c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

void LedgerWatch::reset() {
  connection_.reset();
  file_.reset();
}

Result<LedgerWatch::Look> LedgerWatch::look() {
  if (connection_) {
    // A file deleted or replaced under the ledger's name is no longer the ledger.
    if (file_identity() != file_) reset();
  }
  if (connection_) {
    Result<int64_t> version = connection_->data_version();
    if (version.ok()) {
      const bool changed = *version != data_version_;
      data_version_ = *version;
      return Look{&*connection_, changed};
    }
    reset();
  }
  ZV_ASSIGN_OR_RETURN(Connection opened, open_connection(path_));
  connection_.emplace(std::move(opened));
  file_ = file_identity();
  Result<int64_t> version = connection_->data_version();
  data_version_ = version.ok() ? *version : 0;
  return Look{&*connection_, true};
}

}  // namespace zorvane::db
