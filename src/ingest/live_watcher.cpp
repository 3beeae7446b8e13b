#include "ingest/live_watcher.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "db/connection.h"
#include "db/ledger_store.h"
#include "db/settings_store.h"
#include "ingest/discovery.h"
#include "ingest/rollout_parser.h"
#include "platform/watch/file_watcher.h"
#include "util/json_write.h"
#include "util/text.h"

namespace zorvane::ingest {
namespace {

// Reads one log on from its stored progress and stores what it found; the caller holds the
// ingestion lock.
Result<uint64_t> read_and_store(const Ingestor& ingestor, db::Connection& connection,
                                const std::filesystem::path& path, const FileStat& stat,
                                bool include_titles);

// How often a watcher that may be stopped looks at its stop flag.
constexpr std::chrono::milliseconds kStopPollInterval{100};

void emit_source_error(const Ingestor& ingestor, std::string_view message) {
  std::string payload;
  json::append_string(payload, message);
  ingestor.emit(kSourceErrorEvent, payload);
}

// The one ledger connection of the watcher, opened at its first change and kept for every
// reading after: each open and close of the last connection would make and remove the journal
// files and checkpoint the ledger (four syncs) on every change of a log.
class LedgerConnection {
 public:
  explicit LedgerConnection(const db::Database& database) : database_(database) {}

  Result<db::Connection*> get() {
    if (!connection_) {
      ZV_ASSIGN_OR_RETURN(db::Connection opened, db::open_connection(database_.ledger_path));
      connection_.emplace(std::move(opened));
    }
    return &*connection_;
  }

 private:
  const db::Database& database_;
  std::optional<db::Connection> connection_;
};

bool include_titles_setting(LedgerConnection& ledger) {
  Result<db::Connection*> connection = ledger.get();
  if (!connection.ok()) return records::default_app_settings().include_titles;
  Result<records::AppSettings> settings = db::load_app_settings(**connection);
  return settings.ok() ? settings->include_titles : records::default_app_settings().include_titles;
}

// What the watcher keeps between changes.
struct WatchState {
  // The paths already reported as not being regular files: each is reported once and then
  // passed over, however often it changes.
  std::set<std::filesystem::path> refused;
  // Logs whose last reading failed (a full disk, a locked ledger, a read error), with the
  // error last reported: nothing of such a reading was stored, so the log is read again on
  // every change of any log and on a timer until a reading succeeds.
  std::map<std::filesystem::path, std::string> failed;
};

// How often logs whose reading failed are read again while no change comes.
constexpr std::chrono::seconds kRetryInterval{3};

// Reads one changed log. A reading that fails keeps the log in `state.failed`; its error is
// reported unless it is the one already reported for that log. What an import would not list
// (a link, or a log reached through a linked folder) is not read: a rebuild would drop it.
void read_log(const Ingestor& ingestor, LedgerConnection& ledger, const std::filesystem::path& path,
              bool include_titles, WatchState& state) {
  switch (tree_entry(ingestor.codex_home(), path)) {
    case TreeEntry::kNotInTree:
      state.failed.erase(path);
      ingestor.update_task_activity(path, std::nullopt, true, false);
      return;
    case TreeEntry::kNotAFile:
      state.failed.erase(path);
      if (state.refused.insert(path).second) {
        emit_source_error(ingestor, not_a_regular_file_error(path).message);
      }
      return;
    case TreeEntry::kLog:
      break;
  }
  Result<db::Connection*> connection = ledger.get();
  Result<uint64_t> stored = connection.ok()
                                ? ingest_live_file(ingestor, **connection, path, include_titles)
                                : Result<uint64_t>(std::move(connection).error());
  if (stored.ok()) {
    state.failed.erase(path);
    return;
  }
  auto [it, first] = state.failed.try_emplace(path);
  if (first || it->second != stored.error().message) {
    it->second = stored.error().message;
    emit_source_error(ingestor, it->second);
  }
}

// Reads again every log whose last reading failed, except those in `done`.
void retry_failed(const Ingestor& ingestor, LedgerConnection& ledger, bool include_titles,
                  WatchState& state, const std::set<std::filesystem::path>& done = {}) {
  std::vector<std::filesystem::path> again;
  for (const auto& [path, error] : state.failed) {
    if (done.count(path) == 0) again.push_back(path);
  }
  for (const std::filesystem::path& path : again) {
    read_log(ingestor, ledger, path, include_titles, state);
  }
}

void report_notifier_error(const Ingestor& ingestor, const platform::WatchItem& item) {
  if (item.folder) {
    emit_source_error(ingestor, unreadable_folder_message(item.folder->native(), *item.error));
  } else {
    emit_source_error(ingestor, text::format("日志监听异常：{}", {*item.error}));
  }
}

// One pass over the changes waiting once the settle pause after `first` has ended, all taken
// together: a change is read with every change then waiting, not behind each of them with a
// pause of its own, so busy sessions (tens of lines a second between them) or a long wait for
// the ledger cannot leave the watcher further and further behind. Their logs are read once
// each, in path order; changes that come during the reading wait for the next pass. Notifier
// errors that came among them are reported first: they came before the later changes, and a
// reading may wait long for the ledger. Answers the paths of the pass, sorted, each once.
std::set<std::filesystem::path> handle_changes(const Ingestor& ingestor, LedgerConnection& ledger,
                                               platform::FileWatcher& watcher,
                                               const platform::WatchEvent& first,
                                               WatchState& state) {
  std::this_thread::sleep_for(kSettleTime);
  std::set<std::filesystem::path> paths(first.paths.begin(), first.paths.end());
  for (const platform::WatchItem& item : watcher.take_waiting()) {
    if (item.event) {
      paths.insert(item.event->paths.begin(), item.event->paths.end());
    } else if (item.error) {
      report_notifier_error(ingestor, item);
    }
  }
  const bool include_titles = include_titles_setting(ledger);
  for (const std::filesystem::path& path : paths) {
    if (has_jsonl_extension(path)) read_log(ingestor, ledger, path, include_titles, state);
  }
  retry_failed(ingestor, ledger, include_titles, state, paths);
  return paths;
}

}  // namespace

void start_live_watcher(const Ingestor& ingestor) {
  if (ingestor.watcher_started().exchange(true)) return;
  try {
    std::thread(run_session_log_watcher, ingestor, nullptr, ChangeHandled()).detach();
  } catch (const std::system_error& e) {
    emit_source_error(ingestor, text::format("无法启动日志监听：{}", {e.what()}));
  }
}

void run_session_log_watcher(Ingestor ingestor, std::shared_ptr<std::atomic<bool>> stop,
                             ChangeHandled on_handled) {
  Result<std::unique_ptr<platform::FileWatcher>> created = platform::FileWatcher::create();
  if (!created.ok()) {
    emit_source_error(ingestor, text::format("无法启动日志监听：{}", {created.error().message}));
    return;
  }
  platform::FileWatcher& watcher = **created;
  // A root that is there but cannot be watched yet counts: it is reported and tried again.
  bool watching = false;
  for (const std::filesystem::path& root : existing_log_roots(ingestor.codex_home())) {
    if (watcher.watch_recursive(root).ok()) watching = true;
  }
  if (!watching) {
    emit_source_error(ingestor, "未找到 Codex 会话日志目录");
    return;
  }
  ingestor.emit_task_activity();
  WatchState state;
  LedgerConnection ledger(ingestor.database());
  auto next_retry = std::chrono::steady_clock::now() + kRetryInterval;
  while (true) {
    std::optional<platform::WatchItem> item;
    if (stop && stop->load()) return;
    if (stop || !state.failed.empty()) {
      const auto now = std::chrono::steady_clock::now();
      if (!state.failed.empty() && now >= next_retry) {
        retry_failed(ingestor, ledger, include_titles_setting(ledger), state);
        next_retry = std::chrono::steady_clock::now() + kRetryInterval;
        continue;
      }
      auto wait = stop ? kStopPollInterval : kRetryInterval;
      if (!state.failed.empty()) {
        wait =
            std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(next_retry - now));
      }
      item = watcher.next(wait);
      if (!item) {
        if (watcher.closed()) return;
        continue;
      }
    } else {
      item = watcher.next();
      if (!item) return;  // the notifier is gone
    }
    if (item->error) {
      report_notifier_error(ingestor, *item);
    } else if (item->event) {
      const bool had_failed = !state.failed.empty();
      const std::set<std::filesystem::path> paths =
          handle_changes(ingestor, ledger, watcher, *item->event, state);
      if (!had_failed) next_retry = std::chrono::steady_clock::now() + kRetryInterval;
      if (on_handled) on_handled(std::vector<std::filesystem::path>(paths.begin(), paths.end()));
    }
  }
}

Result<uint64_t> ingest_live_file(const Ingestor& ingestor, const std::filesystem::path& path,
                                  bool include_titles) {
  ZV_ASSIGN_OR_RETURN(db::Connection connection,
                      db::open_connection(ingestor.database().ledger_path));
  return ingest_live_file(ingestor, connection, path, include_titles);
}

Result<uint64_t> ingest_live_file(const Ingestor& ingestor, db::Connection& connection,
                                  const std::filesystem::path& path, bool include_titles) {
  PoisonMutex::Guard ingest_guard(ingestor.ingest_lock());
  if (ingest_guard.poisoned()) return make_error("实时日志锁定失败");
  ZV_ASSIGN_OR_RETURN(LedgerLock ledger_guard, ingestor.lock_ledger());
  ZV_ASSIGN_OR_RETURN(FileStat stat, stat_log_file(path));
  return read_and_store(ingestor, connection, path, stat, include_titles);
}

namespace {

Result<uint64_t> read_and_store(const Ingestor& ingestor, db::Connection& connection,
                                const std::filesystem::path& path, const FileStat& stat,
                                bool include_titles) {
  ZV_ASSIGN_OR_RETURN(std::optional<db::FileProgress> stored,
                      db::load_file_progress(connection, path));
  ParseJob job;  // live mode: no cancel, no progress
  job.before.total_files = 1;
  job.before.total_bytes = stat.size;
  PendingLogFile file{path, std::move(stored), stat.size, stat.modified_at};
  ZV_ASSIGN_OR_RETURN(FileParseResult result,
                      parse_rollout_file(file, include_titles, std::nullopt, job));
  // Only receipts this batch stored are announced: a log that repeats known turns (a forked
  // session copies its parent's, a rewritten log comes again) must not print them again.
  std::vector<bool> newly_stored;
  ZV_ASSIGN_OR_RETURN(uint64_t added, db::store_batch(connection, result.receipts,
                                                      {result.progress}, &newly_stored));
  for (size_t i = 0; i < result.receipts.size(); ++i) {
    if (!newly_stored[i]) continue;
    std::string payload;
    db::serialize_receipt(result.receipts[i], payload);
    ingestor.emit(kReceiptCreatedEvent, payload);
  }
  ingestor.update_task_activity(path, result.open_turn_id, true, result.aborted);
  return added;
}

}  // namespace

}  // namespace zorvane::ingest
