/*
 * Implements the shared ingestion handle: rebuilding the open-turn map at startup, taking the
 * two-step ledger lock, and keeping the records behind the task-activity and import-progress
 * events. Every copy of an Ingestor points at one Shared block, so all copies see the same
 * open-turn map, latest progress and import flags. Each mutex is held only while its data is read
 * or changed, and events are serialized and emitted after the guard is released. A poisoned lock
 * makes readers answer zero or none and makes writers skip their change.
 */
#include "ingest/ingestor.h"

#include <sys/stat.h>

#include <utility>

#include "db/ledger_store.h"
#include "ingest/checkpoint.h"
#include "ingest/discovery.h"
#include "util/text.h"

namespace zorvane::ingest {
namespace {

// The open turn a stored checkpoint holds for a file that still exists and is not archived.
std::optional<std::string> restore_open_turn(const std::filesystem::path& path,
                                             const std::string& state_json) {
  // Archived paths never enter the map, which matches update_task_activity erasing them. A failed
  // stat, meaning the file is gone or unreadable, also leaves the entry out.
  if (is_archived_path(path)) return std::nullopt;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // A state that fails to deserialize, or that holds no active turn, gives no entry.
  std::optional<ParserCheckpoint> checkpoint = deserialize_parser_checkpoint(state_json);
  if (!checkpoint || !checkpoint->active_turn) return std::nullopt;
  return checkpoint->active_turn->turn_id;
}

// The home as one spelling: every log path, and so every stored progress key, starts with it.
// A relative or unnormalised spelling of the same home would key the same logs anew.
std::filesystem::path normal_home(const std::filesystem::path& home) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(home, error);
  // If the home cannot be made absolute, it is kept as given but is still normalised below.
  if (error) absolute = home;
  std::filesystem::path normal = absolute.lexically_normal();
  // "/a/b/" normalises to "/a/b/" with an empty filename, so its parent "/a/b" is used; "/" equals
  // its root path and is kept.
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
    normal = normal.parent_path();  // "/a/b/" keys its logs as "/a/b/sessions/..." either way
  }
  return normal;
}

// A lock that could not be had, in the words the stores report: "无法锁定 {path}：{why}".
Result<FileLock> naming_path(const std::filesystem::path& path, Result<FileLock> lock) {
  // A held lock passes through untouched; only a failure's message is rewritten to name the path.
  if (lock.ok()) return lock;
  return make_error(text::format("无法锁定 {}：{}", {path.string(), lock.error().message}));
}

}  // namespace

std::filesystem::path ingest_lock_path(const std::filesystem::path& ledger_path) {
  std::filesystem::path lock = ledger_path;
  // Appending with += rather than / keeps the lock in the ledger's folder: "/d/ledger.db" gives
  // "/d/ledger.db.ingest-lock".
  lock += ".ingest-lock";
  return lock;
}

bool is_archived_path(const std::filesystem::path& path) {
  for (const std::filesystem::path& component : path) {
    if (text::equals_ignore_ascii_case(component.native(), kArchivedSessionsFolder)) return true;
  }
  return false;
}

Ingestor::Ingestor(std::shared_ptr<shell::EventSink> events, db::Database database,
                   std::filesystem::path codex_home, std::shared_ptr<Shared> shared)
    : events_(std::move(events)),
      database_(std::move(database)),
      codex_home_(std::move(codex_home)),
      shared_(std::move(shared)) {}

Ingestor Ingestor::create(std::shared_ptr<shell::EventSink> events, db::Database database,
                          std::filesystem::path codex_home) {
  auto shared = std::make_shared<Shared>();
  // Only rows with an open turn: a start must not cost more with every log ever read.
  auto states = db::load_open_turn_states(database);
  if (states.ok()) {
    for (const auto& [path, state_json] : *states) {
      if (std::optional<std::string> turn = restore_open_turn(path, state_json)) {
        shared->active_turns[path] = std::move(*turn);
      }
    }
  }
  return Ingestor(std::move(events), std::move(database), normal_home(codex_home),
                  std::move(shared));
}

Result<LedgerLock> Ingestor::lock_ledger() const {
  // A bare ledger name such as "ledger.db" has no parent, so the folder lock is taken on the
  // current directory.
  const std::filesystem::path folder =
      database_.ledger_path.has_parent_path() ? database_.ledger_path.parent_path() : ".";
  ZV_ASSIGN_OR_RETURN(FileLock folder_lock, naming_path(folder, FileLock::acquire_folder(folder)));
  const std::filesystem::path file = ingest_lock_path(database_.ledger_path);
  // If this fails, the early return destroys folder_lock, which is already held.
  ZV_ASSIGN_OR_RETURN(FileLock file_lock, naming_path(file, FileLock::acquire(file)));
  return LedgerLock{std::move(folder_lock), std::move(file_lock)};
}

void Ingestor::emit(std::string_view name, std::string_view payload_json) const {
  // Without a sink, every emit does nothing.
  if (events_) events_->emit(name, payload_json);
}

uint64_t Ingestor::active_task_count() const {
  PoisonMutex::Guard guard(shared_->active_turns_mu);
  if (guard.poisoned()) return 0;
  return shared_->active_turns.size();
}

void Ingestor::emit_task_activity() const {
  std::string payload;
  serialize_task_activity(TaskActivity{active_task_count(), false, false}, payload);
  emit(kTaskActivityEvent, payload);
}

void Ingestor::update_task_activity(const std::filesystem::path& path,
                                    const std::optional<std::string>& open_turn_id, bool send_event,
                                    bool aborted) const {
  // Tracks what the call did to the entry, so that an event goes out only for a real change or an
  // abort.
  enum class Change { kNone, kAdded, kReplaced, kRemoved };
  Change change = Change::kNone;
  uint64_t count = 0;
  {
    PoisonMutex::Guard guard(shared_->active_turns_mu);
    if (guard.poisoned()) return;
    auto& turns = shared_->active_turns;
    if (!open_turn_id || is_archived_path(path)) {
      if (turns.erase(path) > 0) change = Change::kRemoved;
    } else {
      // try_emplace inserts only when the path is absent. If the same id is recorded again, change
      // stays kNone; a different id counts as a newly started turn.
      auto [it, inserted] = turns.try_emplace(path, *open_turn_id);
      if (inserted) {
        change = Change::kAdded;
      } else if (it->second != *open_turn_id) {
        it->second = *open_turn_id;
        change = Change::kReplaced;
      }
    }
    // The size is taken under the lock, and the event is built after the lock is released.
    count = turns.size();
  }
  // Recording the same turn id again with aborted false sends nothing. An abort that changes
  // nothing still sends the count, with justStarted false.
  if (!send_event || (change == Change::kNone && !aborted)) return;
  std::string payload;
  const bool started = change == Change::kAdded || change == Change::kReplaced;
  serialize_task_activity(TaskActivity{count, started, aborted}, payload);
  emit(kTaskActivityEvent, payload);
}

void Ingestor::clear_active_turns() const {
  PoisonMutex::Guard guard(shared_->active_turns_mu);
  if (!guard.poisoned()) shared_->active_turns.clear();
}

std::optional<ImportProgress> Ingestor::current_import_progress() const {
  PoisonMutex::Guard guard(shared_->progress_mu);
  if (guard.poisoned()) return std::nullopt;
  return shared_->latest_progress;
}

void Ingestor::emit_import_progress(const ImportProgress& progress) const {
  {
    PoisonMutex::Guard guard(shared_->progress_mu);
    // The record is stored before it is emitted, so current_import_progress already sees it. If
    // the lock is poisoned, the event is still sent.
    if (!guard.poisoned()) shared_->latest_progress = progress;
  }
  std::string payload;
  serialize_import_progress(progress, payload);
  emit(kImportProgressEvent, payload);
}

bool cancel_history_import(const Ingestor& ingestor) {
  // The stop flag is set only while a job runs; otherwise this returns false and leaves the flag
  // untouched.
  if (!ingestor.import_running().load()) return false;
  ingestor.cancel_requested().store(true);
  return true;
}

}  // namespace zorvane::ingest
