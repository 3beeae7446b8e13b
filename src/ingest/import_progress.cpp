/*
 * Maps the import enums to and from their words, and writes progress and task-activity records as
 * compact JSON objects. Each enum's words sit in an array indexed by enumerator value, so text_of
 * is one lookup and parsing is a linear search that returns the matching index.
 * ImportProgress::record copies a job's identity and counters and sets only the status and
 * message, and both serializers write their fields in a fixed order.
 */
#include "ingest/import_progress.h"

#include <array>
#include <span>
#include <utility>

#include "records/settings.h"
#include "util/json_write.h"

namespace zorvane::ingest {

namespace {

// The words of each enumerator, in the order of its enumeration; the scopes' are the settings'.
constexpr const std::array<std::string_view, 3>& kScopeTexts = records::kHistoryScopes;
// Index 0 is kInitial, so text_of(ImportOperation::kInitial) answers "initial"; each array must
// keep its enumeration's order.
constexpr std::array<std::string_view, 3> kOperationTexts = {"initial", "incremental", "rebuild"};
constexpr std::array<std::string_view, 4> kStatusTexts = {"running", "complete", "cancelled",
                                                          "error"};
// These check only the counts, so each enumerator's word depends on its array keeping the
// enumeration's order.
static_assert(static_cast<size_t>(HistoryScope::kNow) + 1 == kScopeTexts.size());
static_assert(static_cast<size_t>(ImportOperation::kRebuild) + 1 == kOperationTexts.size());
static_assert(static_cast<size_t>(ImportStatus::kError) + 1 == kStatusTexts.size());

template <typename Enum>
std::optional<Enum> named(std::string_view text, std::span<const std::string_view> texts) {
  for (size_t i = 0; i < texts.size(); ++i) {
    // The first index whose word is exactly equal becomes the enumerator: "rebuild" at index 2
    // gives ImportOperation::kRebuild, while "Rebuild" matches nothing.
    if (texts[i] == text) return static_cast<Enum>(i);
  }
  // A word from another enum's list, such as "rebuild" passed to parse_history_scope, also ends
  // here.
  return std::nullopt;
}

}  // namespace

std::string_view text_of(HistoryScope scope) { return kScopeTexts[static_cast<size_t>(scope)]; }

std::string_view text_of(ImportOperation operation) {
  return kOperationTexts[static_cast<size_t>(operation)];
}

std::string_view text_of(ImportStatus status) { return kStatusTexts[static_cast<size_t>(status)]; }

std::optional<HistoryScope> parse_history_scope(std::string_view text) {
  return named<HistoryScope>(text, kScopeTexts);
}

std::optional<ImportOperation> parse_import_operation(std::string_view text) {
  return named<ImportOperation>(text, kOperationTexts);
}

void serialize_import_progress(const ImportProgress& progress, std::string& out) {
  json::Writer w(out);
  w.begin_object();
  w.field("jobId", std::string_view(progress.job_id));
  w.field("status", text_of(progress.status));
  w.field("scope", text_of(progress.scope));
  w.field("operation", text_of(progress.operation));
  w.field("userInitiated", progress.user_initiated);
  w.field("processedFiles", progress.processed_files);
  w.field("totalFiles", progress.total_files);
  w.field("processedBytes", progress.processed_bytes);
  w.field("totalBytes", progress.total_bytes);
  w.field("importedTurns", progress.imported_turns);
  w.field("message", progress.message);
  w.end_object();
}

ImportProgress ImportProgress::record(ImportStatus status,
                                      std::optional<std::string> message) const {
  // Starts from a full copy, so the job id, scope, operation and every counter carry over into the
  // new record.
  ImportProgress made = *this;
  made.status = status;
  made.message = std::move(message);
  return made;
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
