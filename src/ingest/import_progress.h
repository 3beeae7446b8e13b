// The two records the ingestion reports to the pages: `ImportProgress` (the state of one
// history import job, event "import-progress") and `TaskActivity` (how many session logs have
// a turn open, event "task-activity"), with their compact JSON forms.
// Plain value types and pure functions; thread-compatible.
#ifndef ZORVANE_INGEST_IMPORT_PROGRESS_H_
#define ZORVANE_INGEST_IMPORT_PROGRESS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "records/page_events.h"

namespace zorvane::ingest {

struct ImportProgress {
  std::string job_id;     // "history-{start ms}-{job number}"
  std::string status;     // "running", "complete", "cancelled" or "error"
  std::string scope;      // "all", "30d" or "now", as the job was started
  std::string operation;  // "initial", "incremental" or "rebuild", as the job was started
  bool user_initiated = false;
  uint64_t processed_files = 0;
  uint64_t total_files = 0;
  uint64_t processed_bytes = 0;
  uint64_t total_bytes = 0;
  uint64_t imported_turns = 0;
  std::optional<std::string> message;

  bool operator==(const ImportProgress&) const = default;
};

// {"jobId":..,"status":..,"scope":..,"operation":..,"userInitiated":..,"processedFiles":..,
// "totalFiles":..,"processedBytes":..,"totalBytes":..,"importedTurns":..,"message":..|null}
void serialize_import_progress(const ImportProgress& progress, std::string& out);

struct TaskActivity {
  uint64_t active_task_count = 0;
  bool just_started = false;
  bool just_aborted = false;

  bool operator==(const TaskActivity&) const = default;
};

// {"activeTaskCount":..,"justStarted":..,"justAborted":..}
void serialize_task_activity(const TaskActivity& activity, std::string& out);

}  // namespace zorvane::ingest

#endif  // ZORVANE_INGEST_IMPORT_PROGRESS_H_
