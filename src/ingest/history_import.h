// History import jobs: read every session log with unread content (or mark them all as read),
// turn the completed turns into receipts and store them, reporting "import-progress" records.
// One job at a time per Ingestor; it runs on the runtime's pool for blocking work, holds the
// ingestion lock and the ledger's lock file (every process's jobs and readings wait for it)
// throughout, and stores its receipts and checkpoints in one batch at the end (or at
// cancellation). Thread-safe.
#ifndef ZORVANE_INGEST_HISTORY_IMPORT_H_
#define ZORVANE_INGEST_HISTORY_IMPORT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "ingest/import_progress.h"
#include "ingest/ingestor.h"
#include "ingest/parse_ahead.h"
#include "util/result.h"
#include "util/runtime.h"

namespace zorvane::ingest {

inline constexpr const char* kImportAlreadyRunning = "已有后台账本分析正在进行";
inline constexpr int64_t kRecentHistorySeconds = 2'592'000;  // scope "30d"

// Who started a job: the user, through a history command, or the program at its start.
enum class Initiator { kUser, kStartUp };
// Whether the live watcher is started once the job ends (unless it was started before).
enum class WatcherAfterJob { kStart, kLeave };

struct HistoryJob {
  std::string job_id;
  HistoryScope scope = HistoryScope::kAll;
  bool include_titles = false;
  ImportOperation operation = ImportOperation::kIncremental;
  Initiator initiator = Initiator::kUser;

  // The job's identity with every counter 0.
  ImportProgress at_start() const;
};

// The scope the settings' "historyScope" text names; a text it does not name reads as "all",
// as the settings' own reader keeps the default for it.
HistoryScope stored_history_scope(std::string_view text);

// Starts one job on `runtime`'s blocking pool and answers its first progress record (already
// emitted), or kImportAlreadyRunning while a job runs. Once the job ends, the live watcher is
// started as `watcher` says.
// REQUIRES: `runtime` outlives the job.
Result<ImportProgress> start_history_import(const Ingestor& ingestor, Runtime& runtime,
                                            HistoryScope scope, bool include_titles,
                                            ImportOperation operation, Initiator initiator,
                                            WatcherAfterJob watcher = WatcherAfterJob::kStart);

// The job itself, on the calling thread; the logs are parsed ahead on threads of its own within
// `limits` (threads 1: on the calling thread alone). An error text ends it; what it committed
// stays, and `stored_turns`, when given, says how many receipts that was however it ends.
Status run_history_import(const Ingestor& ingestor, const HistoryJob& job,
                          const ParseAheadLimits& limits = default_parse_ahead_limits(),
                          uint64_t* stored_turns = nullptr);

// Runs the job, reports its error as an "error" record, clears the running flag.
void history_import_worker(const Ingestor& ingestor, const HistoryJob& job,
                           WatcherAfterJob watcher);

}  // namespace zorvane::ingest

#endif  // ZORVANE_INGEST_HISTORY_IMPORT_H_
