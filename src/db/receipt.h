// The ledger's two main records: `Receipt` (one completed model turn) and `FileProgress` (the
// reading checkpoint of one session log), with the receipt's compact JSON form.
// Plain value types and pure functions; thread-compatible.
#ifndef ZORVANE_DB_RECEIPT_H_
#define ZORVANE_DB_RECEIPT_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "records/token_usage.h"

namespace zorvane::db {

using records::TokenUsage;

struct Receipt {
  std::string turn_id;  // primary key of `receipts`
  std::string session_id;
  std::string started_at;    // the session log's own time stamp text
  std::string completed_at;  // likewise; every ordering by time uses this text
  std::optional<std::string> project_path;
  std::optional<std::string> project_name;
  std::optional<std::string> model;
  std::optional<std::string> title;
  TokenUsage usage;
  // Never stored: filled from the current price list when a receipt is read for the pages.
  std::optional<double> equivalent_cost_usd;
  std::optional<std::string> cost_status;  // a cost status word ("priced", "unknownModel", ...)

  bool operator==(const Receipt&) const = default;
};

// Appends the receipt as one JSON object: turnId, sessionId, startedAt, completedAt,
// projectPath, projectName, model, title (null when absent), usage, then equivalentCostUsd
// and costStatus, each only when present.
void serialize_receipt(const Receipt& receipt, std::string& out);

struct FileProgress {
  std::filesystem::path path;  // stored as its UTF-8 text (bytes without a form become U+FFFD)
  uint64_t offset = 0;         // first byte not yet read
  std::string state_json;      // the parser's checkpoint as JSON
  uint64_t file_size = 0;      // size when the row was made
  int64_t modified_at = 0;     // last-write time, whole Unix seconds; 0 before the epoch
  std::optional<std::string> max_event_at;  // newest event time read, RFC 3339 UTC
  // A digest of the bytes before `offset` as they were read, so that a file written anew at
  // the same path is told from one that only grew; none in rows that no pass wrote.
  std::optional<uint64_t> head_digest;
  // Bytes from `offset` on already scanned without finding a line's end: the next pass looks
  // for it from there instead of reading the unfinished line again from its start.
  uint64_t tail_scanned = 0;
  // The file's status-change time in Unix nanoseconds when the row was made: no tool can put
  // it back, so a rewrite that keeps the size and last-write time still moves it. None in
  // rows from before it was kept.
  std::optional<int64_t> changed_at;

  bool operator==(const FileProgress&) const = default;
};

}  // namespace zorvane::db

#endif  // ZORVANE_DB_RECEIPT_H_
