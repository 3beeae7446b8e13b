// zorvane-bench-ingest-live [ROUNDS]: time from appending a task_complete line to a watched
// session log to the "receipt-created" event, through the real live watcher (inotify, the
// settle pause, parsing, the SQLite store). Prints p50, p90 and the maximum in milliseconds.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "ingest/import_progress.h"
#include "ingest/ingestor.h"
#include "ingest/live_watcher.h"
#include "records/page_events.h"
#include "shell/event_sink.h"

namespace {

using Clock = std::chrono::steady_clock;

// Records when each receipt-created event arrives.
class TimingDesktop : public zorvane::shell::EventSink {
 public:
  // Called from the watcher's thread. It stamps each receipt-created event and counts
  // task-activity events under mu_, then wakes every waiter. Other events only wake them.
  void emit(std::string_view name, std::string_view) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (name == zorvane::kReceiptCreatedEvent) receipts_.push_back(Clock::now());
    if (name == zorvane::kTaskActivityEvent) ++activity_;
    changed_.notify_all();
  }
  // Waits up to 10 s for at least `count` receipts and returns the arrival time of the count-th.
  // So round i reads index i + 1, which is its own receipt. On timeout it returns false and leaves
  // `at` unchanged.
  bool wait_receipts(size_t count, Clock::time_point& at) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!changed_.wait_for(lock, std::chrono::seconds(10),
                           [&] { return receipts_.size() >= count; })) {
      return false;
    }
    at = receipts_[count - 1];
    return true;
  }
  // Waits up to 10 s for the running task-activity count to reach `count`.
  bool wait_activity(size_t count) {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return activity_ >= count; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> receipts_;
  size_t activity_ = 0;
};

void append(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 40;
  std::string pattern =
      (std::filesystem::temp_directory_path() / "zorvane-bench-live-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, which is why it gets the string's writable buffer.
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path dir = pattern;
  auto database = zorvane::db::open_database(dir / "data" / zorvane::db::kLedgerFileName);
  if (!database.ok()) {
    std::fprintf(stderr, "%s\n", database.error().message.c_str());
    return 1;
  }
  const std::filesystem::path log = dir / "codex/sessions/2026/12/16/rollout-bench.jsonl";
  std::filesystem::create_directories(log.parent_path());
  // The log exists with its session line before the watcher starts.
  append(
      log,
      R"({"timestamp":"2026-12-16T07:00:00Z","type":"session_meta","payload":{"id":"s","cwd":"/w/p"}})"
      "\n");
  auto desktop = std::make_shared<TimingDesktop>();
  auto ingestor = zorvane::ingest::Ingestor::create(desktop, *database, dir / "codex");
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // The watcher runs on its own thread until the stop flag is set.
  std::thread watcher(zorvane::ingest::run_session_log_watcher, ingestor, stop,
                      zorvane::ingest::ChangeHandled());
  size_t activity = 1;
  // One task-activity event is expected once the watcher has taken in the initial log, and nothing
  // is timed before it.
  if (!desktop->wait_activity(activity)) return 1;

  std::vector<double> latencies;
  for (int i = 0; i < rounds; ++i) {
    const std::string id = "turn-" + std::to_string(i);
    append(
        log,
        R"({"timestamp":"2026-12-16T07:00:01Z","type":"event_msg","payload":{"type":"task_started","turn_id":")" +
            id + "\"}}\n" +
            R"({"timestamp":"2026-12-16T07:00:02Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":)" +
            std::to_string(100 + i) + R"(,"output_tokens":5,"total_tokens":)" +
            std::to_string(105 + i) + "}}}}\n");
    // Waiting until the turn is seen open keeps the task_complete line as a separate change, so
    // only its handling is measured.
    if (!desktop->wait_activity(++activity)) return 1;  // the turn is seen open
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The start time is taken after the 150 ms pause and before the append, so the latency covers
    // the write, the watcher's settle pause, parsing and storing.
    const Clock::time_point written = Clock::now();
    append(
        log,
        R"({"timestamp":"2026-12-16T07:00:03Z","type":"event_msg","payload":{"type":"task_complete","turn_id":")" +
            id + "\"}}\n");
    Clock::time_point announced;
    if (!desktop->wait_receipts(static_cast<size_t>(i) + 1, announced)) {
      std::fprintf(stderr, "no receipt for round %d\n", i);
      return 1;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(announced - written).count());
    ++activity;  // the closed turn's task-activity
    // Closing the turn also emits task-activity. Waiting for it keeps the next round's expected
    // count in step; the result is not checked.
    desktop->wait_activity(activity);
  }
  // The watcher is stopped and joined before its directory is removed.
  stop->store(true);
  watcher.join();
  std::filesystem::remove_all(dir);
  std::sort(latencies.begin(), latencies.end());
  // Percentiles are read from the sorted list by index: size / 2 for p50 and size * 9 / 10 for
  // p90. With 40 rounds those are indices 20 and 36.
  std::printf("{\"rounds\":%d,\"p50Ms\":%.1f,\"p90Ms\":%.1f,\"maxMs\":%.1f}\n", rounds,
              latencies[latencies.size() / 2], latencies[latencies.size() * 9 / 10],
              latencies.back());
  return 0;
}
