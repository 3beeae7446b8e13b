#include "ingest/history_import.h"

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "db/ledger_store.h"
#include "db/settings_store.h"
#include "ingest/discovery.h"
#include "ingest/import_plan_internal.h"
#include "ingest/live_watcher.h"
#include "ingest/rollout_parser.h"
#include "util/rfc3339.h"
#include "util/text.h"

namespace zorvane::ingest {
namespace {

bool writes_parser_version(const HistoryJob& job) {
  return job.operation != ImportOperation::kIncremental;
}

// Stores the job's receipts and checkpoints, with the parser version when `with_version`, in
// one transaction (the ledger file is synced once for both), and sets `stored` to the number of
// receipts that were new. A failed version write leaves the batch stored and answers its error.
Status commit_batch(db::ImportBatch& batch, const std::vector<db::FileProgress>& rows,
                    bool with_version, uint64_t& stored) {
  if (!with_version) {
    ZV_ASSIGN_OR_RETURN(stored, batch.commit(rows));
    return {};
  }
  ZV_ASSIGN_OR_RETURN(db::ImportBatch::Committed committed,
                      batch.commit_then_write_metadata(rows, db::kReceiptParserVersionKey,
                                                       db::kReceiptParserVersion));
  stored = committed.stored;
  return committed.metadata;
}

// Scope "now": every listed log counts as read up to its present end.
Status mark_everything_read(const Ingestor& ingestor, const HistoryJob& job,
                            SessionLogListing listing) {
  const db::Database& database = ingestor.database();
  ZV_RETURN_IF_ERROR(db::mark_files_read_to_end(
      database, std::vector<std::filesystem::path>(listing.files.begin(), listing.files.end())));
  if (writes_parser_version(job)) {
    ZV_RETURN_IF_ERROR(
        db::set_metadata(database, db::kReceiptParserVersionKey, db::kReceiptParserVersion));
  }
  ImportProgress at = job.at_start();
  for (std::string& message : listing.unreadable_folders) {
    ingestor.emit_import_progress(at.record(ImportStatus::kRunning, std::move(message)));
  }
  at.processed_files = at.total_files = listing.files.size();
  ingestor.emit_import_progress(at.record(ImportStatus::kComplete, "已从当前时间开始监听"));
  ingestor.emit_task_activity();
  return Status();
}

}  // namespace

HistoryScope stored_history_scope(std::string_view text) {
  return parse_history_scope(text).value_or(HistoryScope::kAll);
}

ImportProgress HistoryJob::at_start() const {
  ImportProgress at;
  at.job_id = job_id;
  at.scope = scope;
  at.operation = operation;
  at.user_initiated = initiator == Initiator::kUser;
  return at;
}

Result<ImportProgress> start_history_import(const Ingestor& ingestor, Runtime& runtime,
                                            HistoryScope scope, bool include_titles,
                                            ImportOperation operation, Initiator initiator,
                                            WatcherAfterJob watcher) {
  bool idle = false;
  if (!ingestor.import_running().compare_exchange_strong(idle, true)) {
    return make_error(kImportAlreadyRunning);
  }
  ingestor.cancel_requested().store(false);
  const uint64_t number = ingestor.job_counter().fetch_add(1);
  const auto now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(rfc3339::now().time_since_epoch())
          .count();
  HistoryJob job{text::format("history-{}-{}", {std::to_string(now_ms), std::to_string(number)}),
                 scope, include_titles, operation, initiator};
  const ImportProgress first = job.at_start().record(ImportStatus::kRunning, "后台账本分析已启动");
  ingestor.emit_import_progress(first);
  runtime.spawn_blocking(
      [ingestor, job = std::move(job), watcher] { history_import_worker(ingestor, job, watcher); });
  return first;
}

void history_import_worker(const Ingestor& ingestor, const HistoryJob& job,
                           WatcherAfterJob watcher) {
  uint64_t stored = 0;
  Status done = run_history_import(ingestor, job, default_parse_ahead_limits(), &stored);
  if (!done.ok()) {
    ImportProgress failed =
        ingestor.current_import_progress().value_or(job.at_start().record(ImportStatus::kError));
    // The records sent while it ran counted the receipts found; the last one says what the
    // ledger holds of them.
    failed.imported_turns = stored;
    failed.status = ImportStatus::kError;
    failed.message = text::format("后台分析失败：{}", {done.error().message});
    ingestor.emit_import_progress(failed);
  }
  ingestor.import_running().store(false);
  if (watcher == WatcherAfterJob::kStart) start_live_watcher(ingestor);
}

Status run_history_import(const Ingestor& ingestor, const HistoryJob& job,
                          const ParseAheadLimits& limits, uint64_t* stored_turns) {
  uint64_t unused = 0;
  uint64_t& stored = stored_turns != nullptr ? *stored_turns : unused;
  stored = 0;
  PoisonMutex::Guard ingest_guard(ingestor.ingest_lock());
  if (ingest_guard.poisoned()) return make_error("历史导入锁定失败");
  ZV_ASSIGN_OR_RETURN(LedgerLock ledger_guard, ingestor.lock_ledger());
  const db::Database& database = ingestor.database();

  if (job.operation == ImportOperation::kRebuild) {
    ZV_RETURN_IF_ERROR(db::clear_ledger(database));
    ingestor.clear_active_turns();
  }
  SessionLogListing listing = list_session_logs(ingestor.codex_home());

  if (job.scope == HistoryScope::kNow) {
    return mark_everything_read(ingestor, job, std::move(listing));
  }

  std::optional<rfc3339::Nanos> cutoff;
  if (job.scope == HistoryScope::kLast30Days)
    cutoff = rfc3339::now() - std::chrono::seconds(kRecentHistorySeconds);
  ZV_ASSIGN_OR_RETURN(ImportPlan plan, plan_import(database, std::move(listing), cutoff));
  std::vector<PendingLogFile>& pending = plan.pending;
  ImportProgress at = job.at_start();
  at.total_files = pending.size();
  at.total_bytes = plan.total_bytes;
  const ImportProgress planned =
      at.record(ImportStatus::kRunning,
                plan.skipped == 0 ? std::string("正在后台分析 Codex 历史账本")
                                  : text::format("已跳过 {} 个明确早于范围的日志，正在后台分析",
                                                 {std::to_string(plan.skipped)}));
  ingestor.emit_import_progress(planned);
  // A folder or a log that cannot be read is reported, so the user learns what is missing.
  for (std::string& message : plan.unreadable) {
    ingestor.emit_import_progress(at.record(ImportStatus::kRunning, std::move(message)));
  }

  // Receipts go to the batch file by file, so the job's memory does not grow with them; they
  // reach the ledger together with every checkpoint at the end (or at cancellation).
  ZV_ASSIGN_OR_RETURN(db::ImportBatch batch, db::ImportBatch::open(database));
  for (PendingLogFile& file : pending) {
    if (!file.stored) continue;
    file.stored->path = file.path;
    ZV_ASSIGN_OR_RETURN(std::optional<std::string> state,
                        db::load_progress_state(batch.connection(), file.path));
    file.stored->state_json = std::move(state).value_or("");
  }
  // Every receipt of a ledger that held none when the job began comes from this parser, so the
  // job records the version however it ends: when it is cancelled, and when it is cut short
  // before its commit (the ledger then stays empty and the next job, resuming, records it).
  ZV_ASSIGN_OR_RETURN(const bool started_empty, batch.ledger_empty());
  std::vector<db::FileProgress> rows;
  ParseAhead ahead(pending, job.include_titles, cutoff, &ingestor.cancel_requested(), limits);
  for (size_t index = 0; index < pending.size(); ++index) {
    const PendingLogFile& file = pending[index];
    ParseJob parse_job;
    parse_job.mode = ParseMode::kHistory;
    parse_job.before = at;
    parse_job.cancel_requested = &ingestor.cancel_requested();
    parse_job.emit_progress = [&ingestor](const ImportProgress& p) {
      ingestor.emit_import_progress(p);
    };
    Result<FileParseResult> parsed = ahead.parse(index, parse_job);
    if (!parsed.ok()) {
      // One log that cannot be read fails only itself: its error is reported, it keeps no
      // checkpoint, and the next import tries it again.
      ++at.processed_files;
      at.processed_bytes += file.size - resume_offset(file.stored, file.size, file.modified_at);
      ingestor.emit_import_progress(
          at.record(ImportStatus::kRunning, std::move(parsed).error().message));
      continue;
    }
    FileParseResult& result = *parsed;
    ingestor.update_task_activity(result.progress.path, result.open_turn_id, false, false);
    at.processed_bytes += result.bytes_read;
    ZV_RETURN_IF_ERROR(batch.add(result.receipts));
    at.imported_turns += result.receipts.size();
    rows.push_back(std::move(result.progress));
    if (result.cancelled) {
      ZV_RETURN_IF_ERROR(commit_batch(batch, rows, started_empty, stored));
      at.imported_turns = stored;
      ingestor.emit_import_progress(
          at.record(ImportStatus::kCancelled, "后台分析已取消，已保留安全进度"));
      return Status();
    }
    ++at.processed_files;
    ingestor.emit_import_progress(at.record(ImportStatus::kRunning));
  }

  ZV_RETURN_IF_ERROR(
      commit_batch(batch, rows, writes_parser_version(job) || started_empty, stored));
  at.imported_turns = stored;
  at.processed_bytes = at.total_bytes;
  ingestor.emit_import_progress(
      at.record(ImportStatus::kComplete,
                text::format("账本分析完成，新增 {} 笔记录", {std::to_string(at.imported_turns)})));
  ingestor.emit_task_activity();
  return Status();
}

}  // namespace zorvane::ingest
