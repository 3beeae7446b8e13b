// zorvane-bench-ingest-busy [BUSY_SECONDS [WAIT_SECONDS [CAP_SECONDS]]]: the real live watcher
// (inotify, the settle pause, parsing, the SQLite store) behind traffic, in two cases.
//
// busy: ten sessions each getting a line five times a second for BUSY_SECONDS (default 10),
// then a turn of an eleventh, quiet session finishes: the time from its task_complete line to
// its "receipt-created". Its floor, from the same run: the same finished turn with no other
// traffic (the median of five).
//
// wait: while another holder keeps the ledger's lock for WAIT_SECONDS (default 30), 20,000
// turns are appended to 2,000 logs (ten each, log after log); once the lock is let go, a turn of
// the quiet session finishes. Prints how long after the release every appended turn was
// announced and the finished turn's lag, or how many turns were still unread after CAP_SECONDS
// (default 120). Its floor: the settle pause plus reading the same logs directly, one after the
// other, into a ledger of their own. The quiet session's log comes last in path order, so its
// turn is read after all of theirs (the floor of its lag: the busy case's).
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/connection.h"
#include "db/database.h"
#include "ingest/import_progress.h"
#include "ingest/ingestor.h"
#include "ingest/live_watcher.h"
#include "records/page_events.h"
#include "shell/event_sink.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Milliseconds as JSON: null for a time that was not reached.
std::string json_ms(std::optional<double> ms) {
  if (!ms) return "null";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", *ms);
  return buffer;
}

// Records when each turn was announced, and counts them by the first letter of their ids (only
// the waiting case's turns begin with "w").
class TimingDesktop : public zorvane::shell::EventSink {
 public:
  void emit(std::string_view name, std::string_view payload) override {
    if (name == zorvane::kTaskActivityEvent) {
      std::lock_guard<std::mutex> lock(mu_);
      watching_ = true;
      changed_.notify_all();
    }
    if (name != zorvane::kReceiptCreatedEvent) return;
    const std::string_view key = R"("turnId":")";
    const size_t start = payload.find(key) + key.size();
    const std::string id(payload.substr(start, payload.find('"', start) - start));
    std::lock_guard<std::mutex> lock(mu_);
    announced_.emplace(id, Clock::now());
    ++count_by_kind_[id[0]];
    last_of_kind_[id[0]] = Clock::now();
    changed_.notify_all();
  }
  // Waits until the watcher has begun to watch (its first "task-activity").
  bool wait_watching() {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return watching_; });
  }
  // When the turn `id` was announced; none when that took longer than `limit`.
  std::optional<Clock::time_point> wait_turn(const std::string& id, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!changed_.wait_for(lock, limit, [&] { return announced_.count(id) > 0; })) {
      return std::nullopt;
    }
    return announced_[id];
  }
  // Waits until `count` turns whose ids begin with `kind` were announced, or until `deadline`;
  // answers how many were, and when the last of them was.
  size_t wait_kind(char kind, size_t count, Clock::time_point deadline, Clock::time_point& last) {
    std::unique_lock<std::mutex> lock(mu_);
    changed_.wait_until(lock, deadline, [&] { return count_by_kind_[kind] >= count; });
    last = last_of_kind_[kind];
    return count_by_kind_[kind];
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::map<std::string, Clock::time_point> announced_;  // guarded by mu_
  std::map<char, size_t> count_by_kind_;                // guarded by mu_
  std::map<char, Clock::time_point> last_of_kind_;      // guarded by mu_
  bool watching_ = false;                               // guarded by mu_
};

// Knows which paths the watcher has handled, so that the bench can wait until it caught up.
class Handled {
 public:
  void add(const std::vector<fs::path>& paths) {
    std::lock_guard<std::mutex> lock(mu_);
    seen_.insert(seen_.end(), paths.begin(), paths.end());
    ++passes_;
    changed_.notify_all();
  }
  bool wait(const fs::path& path, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(
        lock, limit, [&] { return std::find(seen_.begin(), seen_.end(), path) != seen_.end(); });
  }
  size_t passes() {
    std::lock_guard<std::mutex> lock(mu_);
    return passes_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<fs::path> seen_;  // guarded by mu_
  size_t passes_ = 0;           // guarded by mu_
};

void append(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
}

std::string line(const std::string& payload) {
  return R"({"timestamp":"2026-12-16T07:00:01Z","type":"event_msg","payload":)" + payload + "}\n";
}
std::string started(const std::string& id) {
  return line(R"({"type":"task_started","turn_id":")" + id + "\"}");
}
std::string tokens(int n) {
  return line(R"({"type":"token_count","info":{"last_token_usage":{"input_tokens":)" +
              std::to_string(100 + n) + R"(,"output_tokens":5,"total_tokens":)" +
              std::to_string(105 + n) + "}}}");
}
std::string completed(const std::string& id) {
  return line(R"({"type":"task_complete","turn_id":")" + id + "\"}");
}
const std::string kMeta =
    R"({"timestamp":"2026-12-16T07:00:00Z","type":"session_meta","payload":{"id":"s","cwd":"/w/p"}})"
    "\n";

std::string name(const char* prefix, int i) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s-%04d.jsonl", prefix, i);
  return buffer;
}

struct Home {
  fs::path day;
  std::shared_ptr<TimingDesktop> desktop = std::make_shared<TimingDesktop>();
  std::optional<zorvane::ingest::Ingestor> ingestor;
};

std::optional<Home> make_home(const fs::path& dir) {
  auto database = zorvane::db::open_database(dir / "data" / zorvane::db::kLedgerFileName);
  if (!database.ok()) {
    std::fprintf(stderr, "%s\n", database.error().message.c_str());
    return std::nullopt;
  }
  Home home;
  home.day = dir / "codex/sessions/2026/12/16";
  fs::create_directories(home.day);
  home.ingestor = zorvane::ingest::Ingestor::create(home.desktop, *database, dir / "codex");
  return home;
}

constexpr int kBusyLogs = 10;
constexpr int kWaitLogs = 2000;
constexpr int kWaitTurnsPerLog = 10;

}  // namespace

int main(int argc, char** argv) {
  const int busy_seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const int wait_seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  const std::chrono::seconds cap(argc > 3 ? std::atoi(argv[3]) : 120);
  std::string pattern = (fs::temp_directory_path() / "zorvane-bench-busy-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;
  std::optional<Home> watched = make_home(dir / "watched");
  std::optional<Home> direct = make_home(dir / "direct");
  if (!watched || !direct) return 1;

  // Every log is there before the watcher starts, so that making them costs it nothing.
  const fs::path quiet = watched->day / "rollout-zz-quiet.jsonl";
  append(quiet, kMeta);
  std::vector<fs::path> busy;
  for (int i = 0; i < kBusyLogs; ++i) {
    busy.push_back(watched->day / name("rollout-busy", i));
    append(busy.back(), kMeta);
  }
  std::vector<fs::path> waiting;
  for (int i = 0; i < kWaitLogs; ++i) {
    waiting.push_back(watched->day / name("rollout-wait", i));
    append(waiting.back(), kMeta);
    append(direct->day / name("rollout-wait", i), kMeta);
  }

  Handled handled;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::thread watcher(zorvane::ingest::run_session_log_watcher, *watched->ingestor, stop,
                      [&](const std::vector<fs::path>& paths) { handled.add(paths); });
  int markers = 0;
  // Waits until the watcher has handled every change made so far.
  auto caught_up = [&](std::chrono::seconds limit) {
    const fs::path marker = watched->day / ("marker-" + std::to_string(++markers));
    append(marker, "");
    return handled.wait(marker, limit);
  };
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "%s\n", what);
    stop->store(true);
    watcher.join();
    fs::remove_all(dir);
    return 1;
  };
  // Opens a turn in the quiet session, and answers the lag of its task_complete written once
  // `before_finish` has run (none past `limit`).
  auto finish_lag = [&](const std::string& id, const std::function<void()>& before_finish,
                        std::chrono::seconds limit) -> std::optional<double> {
    append(quiet, started(id) + tokens(1));
    if (!caught_up(cap)) return std::nullopt;
    before_finish();
    const Clock::time_point written = Clock::now();
    append(quiet, completed(id));
    std::optional<Clock::time_point> at = watched->desktop->wait_turn(id, limit);
    if (!at) return std::nullopt;
    return ms_between(written, *at);
  };
  if (!watched->desktop->wait_watching()) return fail("the watcher did not start");

  // The floor: the quiet session's turn with nothing else going on.
  std::vector<double> floors;
  for (int i = 0; i < 5; ++i) {
    std::optional<double> lag = finish_lag(
        "floor-" + std::to_string(i), [] {}, cap);
    if (!lag) return fail("no receipt for a floor round");
    floors.push_back(*lag);
  }
  std::sort(floors.begin(), floors.end());
  const double floor_ms = floors[floors.size() / 2];

  for (const fs::path& log : busy) append(log, started("busy"));
  std::optional<double> busy_lag = finish_lag(
      "finish-busy",
      [&] {
        // Log after log, one every 20 ms: each log gets a line every 200 ms.
        const Clock::time_point start = Clock::now();
        const int writes = busy_seconds * 5 * kBusyLogs;
        for (int n = 0; n < writes; ++n) {
          std::this_thread::sleep_until(start + std::chrono::milliseconds(200 / kBusyLogs) * n);
          append(busy[n % kBusyLogs], tokens(n));
        }
      },
      cap);
  std::printf(
      "{\"case\":\"busy\",\"sessions\":%d,\"linesPerSecondEach\":5,\"seconds\":%d,"
      "\"floorMs\":%.1f,\"lagMs\":%s,\"goalMs\":2000}\n",
      kBusyLogs, busy_seconds, floor_ms, json_ms(busy_lag).c_str());
  std::fflush(stdout);
  if (!caught_up(cap)) return fail("the watcher did not catch up after the busy case");

  // The waiting case's floor: the pause, then the same turns read directly, log after log.
  const size_t total = static_cast<size_t>(kWaitLogs) * kWaitTurnsPerLog;
  for (int t = 0; t < kWaitTurnsPerLog; ++t) {
    for (int i = 0; i < kWaitLogs; ++i) {
      const std::string id = "w-" + std::to_string(i) + "-" + std::to_string(t);
      append(direct->day / name("rollout-wait", i), started(id) + tokens(t) + completed(id));
    }
  }
  // Through one connection, as the watcher reads.
  auto connection = zorvane::db::open_connection(direct->ingestor->database().ledger_path);
  if (!connection.ok()) return fail(connection.error().message.c_str());
  const Clock::time_point direct_start = Clock::now();
  std::this_thread::sleep_for(zorvane::ingest::kSettleTime);
  for (int i = 0; i < kWaitLogs; ++i) {
    const fs::path log = direct->day / name("rollout-wait", i);
    if (!zorvane::ingest::ingest_live_file(*direct->ingestor, *connection, log, false).ok()) {
      return fail("a direct reading failed");
    }
  }
  const double read_floor_ms = ms_between(direct_start, Clock::now());

  size_t passes_before = 0;
  std::optional<Clock::time_point> released;
  std::optional<double> all_read_ms;
  std::optional<double> wait_lag = finish_lag(
      "finish-wait",
      [&] {
        auto held = watched->ingestor->lock_ledger();
        if (!held.ok()) return;
        passes_before = handled.passes();
        const Clock::time_point start = Clock::now();
        const auto step =
            std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(wait_seconds)) / total;
        size_t n = 0;
        for (int t = 0; t < kWaitTurnsPerLog; ++t) {
          for (int i = 0; i < kWaitLogs; ++i, ++n) {
            std::this_thread::sleep_until(start + step * n);
            const std::string id = "w-" + std::to_string(i) + "-" + std::to_string(t);
            append(waiting[i], started(id) + tokens(t) + completed(id));
          }
        }
        std::this_thread::sleep_until(start + std::chrono::seconds(wait_seconds));
        released = Clock::now();
      },  // the lock goes here
      cap);
  if (!released) return fail("the ledger's lock could not be taken");
  Clock::time_point last;
  const size_t read_by_cap = watched->desktop->wait_kind('w', total, *released + cap, last);
  if (read_by_cap >= total) all_read_ms = ms_between(*released, last);
  // How many passes the watcher took from the first change made while it waited until it caught
  // up (the marker's own pass included).
  const bool caught = caught_up(cap);
  std::printf(
      "{\"case\":\"wait\",\"logs\":%d,\"appends\":%zu,\"waitSeconds\":%d,\"allReadMs\":%s,"
      "\"floorMs\":%.1f,\"unreadAfterCap\":%zu,\"capSeconds\":%lld,\"finishLagMs\":%s,"
      "\"finishFloorMs\":%.1f,\"passes\":%s}\n",
      kWaitLogs, total, wait_seconds, json_ms(all_read_ms).c_str(), read_floor_ms,
      total - read_by_cap, static_cast<long long>(cap.count()), json_ms(wait_lag).c_str(), floor_ms,
      caught ? std::to_string(handled.passes() - passes_before).c_str() : "null");
  stop->store(true);
  watcher.join();
  fs::remove_all(dir);
  return 0;
}
