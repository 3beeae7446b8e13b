// The Ingestor: the one handle through which the program reaches the session-log ingestion.
// It carries the event sink (the desktop), the ledger handle and the Codex home, and the state
// that import jobs, the live watcher and the commands share: the ingestion lock, the import flags
// and job counter, the latest import progress and the map of logs with an open turn.
//
// Thread-safe: copies are cheap, may be used on any thread, and share all state. Lock order:
// the ingestion lock first, then the ledger's ingestion file lock (the same guard for every
// process on the ledger); the open-turn and progress locks only briefly, never together, and no
// event is emitted while either is held.
#ifndef ZORVANE_INGEST_INGESTOR_H_
#define ZORVANE_INGEST_INGESTOR_H_

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.h"
#include "ingest/import_progress.h"
#include "shell/event_sink.h"
#include "util/file_lock.h"
#include "util/poison_mutex.h"
#include "util/result.h"

namespace zorvane::ingest {

// The file beside the ledger whose lock every process holds while it stores receipts and
// progress rows into that ledger: the ledger's own name with ".ingest-lock" after it, so each
// ledger has its own. Not the ledger itself: closing a descriptor of ours on it would drop the
// POSIX locks that SQLite holds on it in this process.
std::filesystem::path ingest_lock_path(const std::filesystem::path& ledger_path);

// What keeps the stores of every process on one ledger apart, from lock_ledger() to its end:
// the lock of the ledger's folder, which nobody can remove while the ledger is in it (a lock file
// removed while it is held, by a user tidying the folder or a sync tool, would let the next
// process in beside its holder), and that of the lock file (ingest_lock_path), which is all that
// a process of an earlier release locks. The file's lock is released first.
struct LedgerLock {
  FileLock folder;
  FileLock file;
};

// Whether any component of `path` is "archived_sessions" in any ASCII letter case.
bool is_archived_path(const std::filesystem::path& path);

class Ingestor {
 public:
  // create_ingestor: the open-turn map is rebuilt from the stored checkpoints (a checkpoint
  // of a file that is gone, archived or unreadable, or without an open turn, is left out).
  // No log is read. A failing load leaves the map empty. The Codex home is kept absolute and
  // lexically normal.
  static Ingestor create(std::shared_ptr<shell::EventSink> events, db::Database database,
                         std::filesystem::path codex_home);

  const db::Database& database() const { return database_; }
  const std::filesystem::path& codex_home() const { return codex_home_; }
  // Sends an event to every page; delivery failures are ignored.
  void emit(std::string_view name, std::string_view payload_json) const;

  // Number of logs with an open turn (0 when the map's lock is poisoned).
  uint64_t active_task_count() const;
  // Emits "task-activity" with the count and both flags false.
  void emit_task_activity() const;
  // Records the open turn of `path` (none removes the entry; so does an archived path) and,
  // when `send_event`, emits "task-activity" if the entry changed or `aborted`.
  void update_task_activity(const std::filesystem::path& path,
                            const std::optional<std::string>& open_turn_id, bool send_event,
                            bool aborted) const;
  // Empties the open-turn map (a rebuild); skipped when its lock is poisoned. No event.
  void clear_active_turns() const;

  // The latest progress emitted in this process, or none.
  std::optional<ImportProgress> current_import_progress() const;
  // Keeps `progress` as the latest and emits it as "import-progress".
  void emit_import_progress(const ImportProgress& progress) const;

  // Shared flags and locks of the import jobs and the watcher. The ingestion lock keeps this
  // process's jobs and readings apart; whoever holds it and stores then takes lock_ledger(),
  // declared after it so that it is released first.
  PoisonMutex& ingest_lock() const { return shared_->ingest_lock; }
  // Waits for the ledger's lock (LedgerLock), which keeps the jobs and readings of every
  // process on this ledger apart as ingest_lock does those of one. A folder or lock file that
  // cannot be opened or locked answers "无法锁定 {}：{}" (its path, the system's message), and
  // the caller stores nothing: without the lock a job or reading of another process could
  // interleave with the store and lose turns.
  Result<LedgerLock> lock_ledger() const;
  std::atomic<bool>& import_running() const { return shared_->import_running; }
  std::atomic<bool>& cancel_requested() const { return shared_->cancel_requested; }
  std::atomic<uint64_t>& job_counter() const { return shared_->job_counter; }
  std::atomic<bool>& watcher_started() const { return shared_->watcher_started; }

 private:
  struct Shared {
    std::atomic<bool> watcher_started{false};
    mutable PoisonMutex active_turns_mu;
    std::map<std::filesystem::path, std::string> active_turns;  // guarded by active_turns_mu
    PoisonMutex ingest_lock;  // guards no data: one history import or one live reading
    std::atomic<bool> import_running{false};
    std::atomic<bool> cancel_requested{false};
    std::atomic<uint64_t> job_counter{1};
    mutable PoisonMutex progress_mu;
    std::optional<ImportProgress> latest_progress;  // guarded by progress_mu
  };

  Ingestor(std::shared_ptr<shell::EventSink> events, db::Database database,
           std::filesystem::path codex_home, std::shared_ptr<Shared> shared);

  std::shared_ptr<shell::EventSink> events_;
  db::Database database_;
  std::filesystem::path codex_home_;
  std::shared_ptr<Shared> shared_;
};

// Asks the running import job to stop; answers whether a job was running.
bool cancel_history_import(const Ingestor& ingestor);

}  // namespace zorvane::ingest

#endif  // ZORVANE_INGEST_INGESTOR_H_
