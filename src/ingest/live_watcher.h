// The live watcher: one thread per process that watches `sessions` and `archived_sessions`
// below the Codex home and reads every changed log on from its stored offset, storing the new
// receipts ("receipt-created") and keeping the open-turn count ("task-activity"). Problems go
// to the pages as "source-error". A log whose reading failed (nothing of it stored) is read
// again on every later change of any log and every few seconds until a reading succeeds.
// Thread-safe.
#ifndef ZORVANE_INGEST_LIVE_WATCHER_H_
#define ZORVANE_INGEST_LIVE_WATCHER_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "db/sqlite.h"
#include "ingest/ingestor.h"
#include "util/result.h"

namespace zorvane::ingest {

// Settle time after a file-system change before its logs are read, with those of every change
// waiting when it ends.
inline constexpr std::chrono::milliseconds kSettleTime{120};

// Starts the watcher thread once per process (per Ingestor family); later calls do nothing.
void start_live_watcher(const Ingestor& ingestor);

// Told, after each pass, the paths of the changes it read together (sorted, each once), so a
// caller can know that a change it made has been read: the notifier keeps the order of changes,
// so every change made before it was read in that pass or an earlier one.
using ChangeHandled = std::function<void(const std::vector<std::filesystem::path>& paths)>;

// The watcher's body: runs until the notifier stops, or until `stop` (may be null) is set.
// `on_handled` (may be empty) runs on the watcher's thread after each pass.
void run_session_log_watcher(Ingestor ingestor, std::shared_ptr<std::atomic<bool>> stop,
                             ChangeHandled on_handled = {});

// Reads one changed log on from its stored offset and stores what it found. Answers the
// number of receipts newly stored, or an error text (then nothing of the reading is stored).
Result<uint64_t> ingest_live_file(const Ingestor& ingestor, const std::filesystem::path& path,
                                  bool include_titles);
// The same through a ledger connection the caller holds (and uses on this thread only).
Result<uint64_t> ingest_live_file(const Ingestor& ingestor, db::Connection& connection,
                                  const std::filesystem::path& path, bool include_titles);

}  // namespace zorvane::ingest

#endif  // ZORVANE_INGEST_LIVE_WATCHER_H_
