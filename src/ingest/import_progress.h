// The two records the ingestion reports to the pages: `ImportProgress` (the state of one
// history import job, event "import-progress") and `TaskActivity` (how many session logs have
// a turn open, event "task-activity"), with their compact JSON forms, and the words a job's
// scope, operation and status are written as.
// Plain value types and pure functions; thread-compatible.
#ifndef ZORVANE_INGEST_IMPORT_PROGRESS_H_
#define ZORVANE_INGEST_IMPORT_PROGRESS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/page_events.h"

namespace zorvane::ingest {

// What a job reads: everything ("all"), what the last 30 days may hold ("30d"), or nothing, every
// log counting as read up to its present end ("now").
enum class HistoryScope { kAll, kLast30Days, kNow };
// What a job does besides reading: nothing ("incremental"); records the parser version after
// it ("initial"); empties the ledger first and records the version ("rebuild").
enum class ImportOperation { kInitial, kIncremental, kRebuild };
enum class ImportStatus { kRunning, kComplete, kCancelled, kError };

// The words of the records, of the settings' "historyScope" and of the driver's options.
std::string_view text_of(HistoryScope scope);
std::string_view text_of(ImportOperation operation);
std::string_view text_of(ImportStatus status);
// The scope or operation a word names, or none.
std::optional<HistoryScope> parse_history_scope(std::string_view text);
std::optional<ImportOperation> parse_import_operation(std::string_view text);

struct ImportProgress {
  std::string job_id;  // "history-{start ms}-{job number}"
  ImportStatus status = ImportStatus::kRunning;
  HistoryScope scope = HistoryScope::kAll;  // as the job was started
  ImportOperation operation = ImportOperation::kIncremental;
  bool user_initiated = false;
  uint64_t processed_files = 0;
  uint64_t total_files = 0;
  uint64_t processed_bytes = 0;
  uint64_t total_bytes = 0;
  uint64_t imported_turns = 0;
  std::optional<std::string> message;

  // The one way a job's records are made: this record's identity and counters, with `status`
  // and `message`.
  ImportProgress record(ImportStatus status,
                        std::optional<std::string> message = std::nullopt) const;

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
