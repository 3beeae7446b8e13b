#include "ingest/import_progress.h"

#include "util/json_write.h"

namespace zorvane::ingest {

void serialize_import_progress(const ImportProgress& progress, std::string& out) {
  json::Writer w(out);
  w.begin_object();
  w.field("jobId", std::string_view(progress.job_id));
  w.field("status", std::string_view(progress.status));
  w.field("scope", std::string_view(progress.scope));
  w.field("operation", std::string_view(progress.operation));
  w.field("userInitiated", progress.user_initiated);
  w.field("processedFiles", progress.processed_files);
  w.field("totalFiles", progress.total_files);
  w.field("processedBytes", progress.processed_bytes);
  w.field("totalBytes", progress.total_bytes);
  w.field("importedTurns", progress.imported_turns);
  w.field("message", progress.message);
  w.end_object();
}

void serialize_task_activity(const TaskActivity& activity, std::string& out) {
  json::Writer w(out);
  w.begin_object();
  w.field("activeTaskCount", activity.active_task_count);
  w.field("justStarted", activity.just_started);
  w.field("justAborted", activity.just_aborted);
  w.end_object();
}

}  // namespace zorvane::ingest
