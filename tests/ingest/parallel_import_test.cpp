// A history import that parses ahead on threads of its own sends the same events and stores the
// same rows as one that parses every log on the job's thread, whether it runs to the end or is
// cancelled at any of its events.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/connection.h"
#include "ingest/history_import.h"
#include "ingest/parse_ahead.h"
#include "ingest_testing.h"
#include "log_lines.h"

namespace zorvane::ingest {
namespace {

using testing::aborted;
using testing::completed;
using testing::event_line;
using testing::filler;
using testing::IngestEnv;
using testing::started;
using testing::turn;
using zorvane::testing::write_file;

// Asks the job to stop when it sends its `cancel_at`-th "import-progress" record (from 1; 0
// never), as a user's click between two records would.
class CancellingDesktop : public shell::HeadlessDesktop {
 public:
  void emit(std::string_view name, std::string_view payload) override {
    HeadlessDesktop::emit(name, payload);
    if (name == kImportProgressEvent && ++records_ == cancel_at_ && cancel_ != nullptr) {
      cancel_->store(true);
    }
  }
  // Forgets the events and the records counted so far.
  void arm(size_t cancel_at, std::atomic<bool>* cancel) {
    clear();
    records_ = 0;
    cancel_at_ = cancel_at;
    cancel_ = cancel;
  }

 private:
  size_t records_ = 0;
  size_t cancel_at_ = 0;
  std::atomic<bool>* cancel_ = nullptr;
};

std::string session_meta(const std::string& id) {
  return R"({"timestamp":"2026-12-16T06:59:00Z","type":"session_meta","payload":{"id":")" + id +
         R"(","cwd":"/work/)" + id + "\"}}\n";
}

std::string token_count(int n) {
  const std::string usage = R"({"input_tokens":)" + std::to_string(n) +
                            R"(,"cached_input_tokens":1,"output_tokens":2,"total_tokens":)" +
                            std::to_string(n + 2) + "}";
  return event_line("2026-12-16T07:00:02Z", R"({"type":"token_count","info":{"last_token_usage":)" +
                                                usage + R"(,"total_token_usage":)" + usage + "}}");
}

std::string counted_turn(const std::string& id, int tokens, const std::string& completed_at) {
  return started(id) + token_count(tokens) + completed(id, completed_at);
}

// Many small logs in three day folders: large ones with reports inside, a session forked from
// another (its copies of the parent's turns carry later times: the first copy read must win),
// a turn copied twice within one log, an aborted turn, a turn left open at the end and an
// unfinished last line.
void write_logs(const std::filesystem::path& home) {
  const std::filesystem::path days[] = {home / "sessions/2026/12/14", home / "sessions/2026/12/15",
                                        home / "sessions/2026/12/16"};
  for (int i = 0; i < 18; ++i) {
    const std::string id = "s" + std::to_string(i);
    std::string log = session_meta(id);
    for (int t = 0; t < 3; ++t) {
      log += counted_turn(id + "-t" + std::to_string(t), 10 * i + t,
                          "2026-12-16T07:00:0" + std::to_string(t) + "Z");
      if (i % 9 == 0 && t < 2) log += filler(1'100'000 + 10'000 * i);
    }
    if (i % 4 == 1) log += started(id + "-gone") + aborted(id + "-gone");
    if (i % 6 == 2) log += started(id + "-open") + token_count(7);
    if (i % 7 == 3) log += R"({"timestamp":"2026-12-16T08:00:00Z","type":"event_msg")";
    write_file(days[i % 3] / ("rollout-" + id + ".jsonl"), log);
  }
  // s1's fork, later in name order: its copies of s1's turns come with new times.
  std::string fork = session_meta("s1-fork");
  for (int t = 0; t < 3; ++t) {
    fork += counted_turn("s1-t" + std::to_string(t), 999,
                         "2026-12-16T09:00:0" + std::to_string(t) + "Z");
  }
  fork += counted_turn("fork-own", 5, "2026-12-16T09:10:00Z");
  fork += counted_turn("fork-own", 6, "2026-12-16T09:11:00Z");
  write_file(days[1] / "rollout-s1-z-fork.jsonl", fork);

  const auto fixed = std::chrono::seconds(1'800'000'000);
  const timeval times[2] = {{fixed.count(), 0}, {fixed.count(), 0}};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    if (entry.is_regular_file()) {
      ASSERT_EQ(::utimes(entry.path().c_str(), times), 0);
    }
  }
}

// Every column of every stored receipt and progress row (paths below the home), in key order.
std::vector<std::string> ledger_rows(const IngestEnv& env) {
  std::vector<std::string> rows;
  Result<db::Connection> connection = db::open_connection(env.database().ledger_path);
  EXPECT_TRUE(connection.ok());
  if (!connection.ok()) return rows;
  const std::string queries[] = {
      "SELECT quote(turn_id) || ',' || quote(session_id) || ',' || quote(started_at) || ',' || "
      "quote(completed_at) || ',' || quote(project_path) || ',' || quote(project_name) || ',' || "
      "quote(model) || ',' || quote(title) || ',' || input_tokens || ',' || cached_input_tokens || "
      "',' || cache_write_input_tokens || ',' || output_tokens || ',' || reasoning_output_tokens "
      "|| "
      "',' || total_tokens FROM receipts ORDER BY turn_id",
      "SELECT substr(path, ?1) || ',' || offset || ',' || state_json || ',' || file_size || ',' || "
      "modified_at || ',' || quote(max_event_at) FROM file_progress ORDER BY path"};
  for (const std::string& query : queries) {
    Result<db::Statement> statement = connection->prepare(query);
    EXPECT_TRUE(statement.ok());
    if (!statement.ok()) return rows;
    if (query.find("?1") != std::string::npos) {
      const auto below_home = static_cast<int64_t>(env.home().string().size() + 1);
      EXPECT_TRUE(statement->bind_int64(1, below_home).ok());
    }
    while (true) {
      Result<bool> row = statement->step();
      EXPECT_TRUE(row.ok());
      if (!row.ok() || !*row) break;
      rows.push_back(*statement->text(0));
    }
  }
  return rows;
}

// What one job did: every event it sent, in order, and the ledger after it.
struct Outcome {
  std::vector<std::string> events;
  std::vector<std::string> rows;
};

struct ImportHome {
  std::shared_ptr<CancellingDesktop> desktop = std::make_shared<CancellingDesktop>();
  IngestEnv env{desktop};
  ImportHome() { write_logs(env.home()); }

  Outcome import(const ParseAheadLimits& limits, size_t cancel_at, std::string operation) {
    desktop->arm(cancel_at, &env.ingestor().cancel_requested());
    env.ingestor().cancel_requested().store(false);
    EXPECT_TRUE(run_history_import(env.ingestor(),
                                   HistoryJob{"history-1-1", HistoryScope::kAll, true,
                                              *parse_import_operation(operation), Initiator::kUser},
                                   limits)
                    .ok());
    Outcome outcome;
    for (const shell::RecordedEvent& e : desktop->events()) {
      outcome.events.push_back(e.name + " " + e.payload_json);
    }
    outcome.rows = ledger_rows(env);
    return outcome;
  }
};

const ParseAheadLimits kOnTheJobsThread{1, 0, 0};
// Several threads with the default window, and a window so small that it holds threads back.
const ParseAheadLimits kParallel[] = {{4, 0, 0}, {3, 2, 4}};

TEST(ParallelImportTest, EqualsTheSequentialJobWhetherCancelledAnywhereOrNot) {
  ImportHome sequential, parallel;
  const Outcome whole = sequential.import(kOnTheJobsThread, 0, "initial");
  size_t reports_inside = 0;
  for (const std::string& e : whole.events) {
    if (e.find("正在分析 ") != std::string::npos) ++reports_inside;
  }
  ASSERT_GE(reports_inside, 4u);  // the logs exercise the reports made inside files
  EXPECT_EQ(parallel.import(kParallel[0], 0, "initial").events, whole.events);
  const size_t records = whole.events.size() - 1;  // all but the one task-activity

  // Each round rebuilds (the ledger and the open turns start empty), cancelled at one record
  // (0: never; the last record comes too late to stop anything), then resumes.
  for (size_t cancel_at = 0; cancel_at <= records; ++cancel_at) {
    const ParseAheadLimits& limits = kParallel[cancel_at % std::size(kParallel)];
    const std::string label =
        "threads " + std::to_string(limits.threads) + ", cancel at " + std::to_string(cancel_at);
    const Outcome want = sequential.import(kOnTheJobsThread, cancel_at, "rebuild");
    const Outcome got = parallel.import(limits, cancel_at, "rebuild");
    EXPECT_EQ(got.events, want.events) << label;
    EXPECT_EQ(got.rows, want.rows) << label;
    // The next job resumes each log where the cancelled one stopped, to the same ledger.
    const Outcome want_resumed = sequential.import(kOnTheJobsThread, 0, "incremental");
    const Outcome got_resumed = parallel.import(limits, 0, "incremental");
    EXPECT_EQ(got_resumed.events, want_resumed.events) << label;
    EXPECT_EQ(got_resumed.rows, whole.rows) << label;
  }
}

// A cancel from another thread lands at no fixed line; wherever it lands, the job stores a
// consistent checkpoint, and the next job completes the same ledger one whole job builds.
TEST(ParallelImportTest, ACancelAtAnyMomentThenAResumeGivesTheWholeLedger) {
  ImportHome reference;
  const std::vector<std::string> whole = reference.import(kOnTheJobsThread, 0, "initial").rows;
  for (int delay_us : {0, 500, 1'000, 2'000, 4'000, 8'000, 16'000}) {
    ImportHome run;
    std::atomic<bool>& cancel = run.env.ingestor().cancel_requested();
    std::thread canceller;
    run.desktop->clear();
    cancel.store(false);
    canceller = std::thread([&cancel, delay_us] {
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      cancel.store(true);
    });
    ASSERT_TRUE(run_history_import(run.env.ingestor(),
                                   HistoryJob{"history-1-1", HistoryScope::kAll, true,
                                              ImportOperation::kInitial, Initiator::kUser},
                                   kParallel[0])
                    .ok());
    canceller.join();
    const std::vector<shell::RecordedEvent> events =
        run.desktop->events_named(kImportProgressEvent);
    ASSERT_FALSE(events.empty());
    const std::string& last = events.back().payload_json;
    EXPECT_TRUE(last.find(R"("status":"cancelled")") != std::string::npos ||
                last.find(R"("status":"complete")") != std::string::npos)
        << last;
    EXPECT_EQ(run.import(kParallel[0], 0, "incremental").rows, whole) << "delay " << delay_us;
  }
}

}  // namespace
}  // namespace zorvane::ingest
