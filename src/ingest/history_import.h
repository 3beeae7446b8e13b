// History import jobs: read every session log with unread content (or mark them all as read),
// turn the completed turns into receipts and store them, reporting "import-progress" records.
// One job at a time per Ingestor; it runs on the runtime's pool for blocking work, holds the
// ingestion lock throughout and stores its receipts and checkpoints in one batch at the end
// (or at cancellation). Thread-safe.
#ifndef ZORVANE_INGEST_HISTORY_IMPORT_H_
#define ZORVANE_INGEST_HISTORY_IMPORT_H_

#include <cstdint>
#include <string>

#include "ingest/import_progress.h"
#include "ingest/ingestor.h"
#include "ingest/parse_ahead.h"
#include "util/result.h"
#include "util/runtime.h"

namespace zorvane::ingest {

inline constexpr const char* kImportAlreadyRunning = "已有后台账本分析正在进行";
inline constexpr int64_t kRecentHistorySeconds = 2'592'000;  // scope "30d"

struct HistoryJob {
  std::string job_id;
  std::string scope;  // "all", "30d" or "now"
  bool include_titles = false;
  std::string operation;  // "initial", "incremental" or "rebuild"
  bool user_initiated = false;
};

// Starts one job on `runtime`'s blocking pool and answers its first progress record (already
// emitted), or kImportAlreadyRunning while a job runs. After the job, the live watcher is
// started unless `start_watcher_after` is false or it was started before.
// REQUIRES: `runtime` outlives the job.
Result<ImportProgress> start_history_analysis(const Ingestor& ingestor, Runtime& runtime,
                                              std::string scope, bool include_titles,
                                              std::string operation, bool user_initiated,
                                              bool start_watcher_after = true);

// The job itself, on the calling thread; the logs are parsed ahead on threads of its own within
// `limits` (threads 1: on the calling thread alone). An error text ends it; what it committed
// stays, and `stored_turns`, when given, says how many receipts that was however it ends.
Status run_history_import(const Ingestor& ingestor, const HistoryJob& job,
                          const ParseAheadLimits& limits = default_parse_ahead_limits(),
                          uint64_t* stored_turns = nullptr);

// Runs the job, reports its error as an "error" record, clears the running flag.
void history_import_worker(const Ingestor& ingestor, const HistoryJob& job,
                           bool start_watcher_after);

}  // namespace zorvane::ingest

#endif  // ZORVANE_INGEST_HISTORY_IMPORT_H_
