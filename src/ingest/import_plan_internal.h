// What a history import reads: the listed logs that have unread content, with their stored
// checkpoints, planned without opening any log. Internal to the history import.
// Thread-compatible (reads the file system and the ledger on the calling thread).
#ifndef ZORVANE_INGEST_IMPORT_PLAN_INTERNAL_H_
#define ZORVANE_INGEST_IMPORT_PLAN_INTERNAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "ingest/discovery.h"
#include "ingest/rollout_parser.h"
#include "util/result.h"
#include "util/rfc3339.h"

namespace zorvane::ingest {

struct ImportPlan {
  std::vector<PendingLogFile> pending;  // in listing order, each with its stored checkpoint
  uint64_t skipped = 0;                 // logs clearly older than the range (scope "30d")
  uint64_t total_bytes = 0;             // unread bytes of the pending logs
  // The unreadable folders' texts, then "无法读取 {log}：{cause}" of each log whose metadata
  // cannot be read, in listing order: what the user is told is missing.
  std::vector<std::string> unreadable;
};

// Plans the logs of `listing`. With a cutoff, a log clearly older than it is skipped: judged by
// its stored newest event when it was read to its end and has not changed, else by its last
// write. A log whose stored progress reaches its end has nothing new and is left out, unless
// it may have been written anew behind an unchanged size and last-write time.
Result<ImportPlan> plan_import(const db::Database& database, SessionLogListing listing,
                               std::optional<rfc3339::Nanos> cutoff);

}  // namespace zorvane::ingest

#endif  // ZORVANE_INGEST_IMPORT_PLAN_INTERNAL_H_
