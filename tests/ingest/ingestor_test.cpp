/*
 * Tests the Ingestor's own bookkeeping: which paths count as archived, how task-activity updates
 * for a log become task-activity events and a count of active tasks, how a newly created Ingestor
 * restores open turns from checkpoints already in the ledger, and how the latest import progress
 * is kept and sent. Each test builds an IngestEnv, calls the Ingestor directly and reads back what
 * its headless desktop recorded, clearing the desktop first where only one step's events should be
 * compared.
 */
#include "ingest/ingestor.h"

#include <gtest/gtest.h>

#include "db/ledger_store.h"
#include "ingest/checkpoint.h"
#include "ingest_testing.h"
#include "log_lines.h"

namespace zorvane::ingest {
namespace {

using testing::activity;

using testing::IngestEnv;
using zorvane::testing::write_file;

// The match ignores case and needs a whole path component named archived_sessions: a longer or
// shorter name, or a file name that only starts with it, does not count.
TEST(IngestorTest, IsArchivedPath) {
  struct Case {
    const char* path;
    bool archived;
  };
  const Case cases[] = {
      {"/home/u/.codex/archived_sessions/2026/x.jsonl", true},
      {"/home/u/.codex/Archived_Sessions/x.jsonl", true},
      {"/elsewhere/ARCHIVED_SESSIONS", true},
      {"/home/u/.codex/sessions/2026/x.jsonl", false},
      {"/home/u/.codex/archived_sessions2/x.jsonl", false},
      {"/home/u/.codex/archived_session/x.jsonl", false},
      {"/home/u/archived_sessions.jsonl", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_archived_path(c.path), c.archived) << c.path;
}

TEST(IngestorTest, TaskActivityTransitions) {
  IngestEnv env;
  const Ingestor& ingestor = env.ingestor();
  struct Step {
    const char* path;
    std::optional<std::string> turn;
    bool aborted;
    // A step whose event is empty expects nothing sent at all, not an event with unchanged counts.
    std::optional<std::string> event;  // none: no event sent
  };
  // Only a change sends an event: repeating t1 on /a sends none, /b raises the count to 2, the
  // archived log changes nothing, /b closing lowers it to 1, closing it again sends none, and /a
  // closing aborted brings it to 0.
  const Step steps[] = {
      {"/a.jsonl", "t1", false, activity(1, true, false)},
      {"/a.jsonl", "t1", false, std::nullopt},
      {"/a.jsonl", "t1", true, activity(1, false, true)},
      {"/a.jsonl", "t2", false, activity(1, true, false)},
      {"/b.jsonl", "u1", false, activity(2, true, false)},
      {"/x/archived_sessions/c.jsonl", "v1", false, std::nullopt},
      {"/b.jsonl", std::nullopt, false, activity(1, false, false)},
      {"/b.jsonl", std::nullopt, false, std::nullopt},
      {"/a.jsonl", std::nullopt, true, activity(0, false, true)},
  };
  for (const Step& step : steps) {
    // Cleared before each step so that only this step's events are compared.
    env.desktop().clear();
    ingestor.update_task_activity(step.path, step.turn, true, step.aborted);
    std::vector<std::string> sent = env.payloads(kTaskActivityEvent);
    if (step.event) {
      EXPECT_EQ(sent, std::vector<std::string>{*step.event}) << step.path;
    } else {
      // The message after << is only built when the check fails, and then sent is not empty, so
      // front() has an element.
      EXPECT_TRUE(sent.empty()) << step.path << " sent " << sent.front();
    }
  }
  env.desktop().clear();
  // With the third argument false the open turn is still counted but no event is sent.
  ingestor.update_task_activity("/q.jsonl", "t", false, true);
  EXPECT_EQ(ingestor.active_task_count(), 1u);
  EXPECT_TRUE(env.payloads(kTaskActivityEvent).empty());
}

// Of five stored rows only one yields an open task: the archived path, the closed checkpoint, the
// cut-off JSON and the row for a file never written are all passed over.
TEST(IngestorTest, CreationRestoresOpenTurnsFromStoredCheckpoints) {
  IngestEnv env;
  ParserCheckpoint open;
  open.active_turn = ActiveTurn{"turn-1", "", std::nullopt, {}, std::nullopt};
  const std::string open_json = serialize_parser_checkpoint(open);
  const auto live = env.day_folder() / "live.jsonl";
  const auto archived = env.home() / "Archived_Sessions" / "old.jsonl";
  const auto closed = env.day_folder() / "closed.jsonl";
  const auto broken = env.day_folder() / "broken.jsonl";
  for (const auto& p : {live, archived, closed, broken}) write_file(p, "");
  std::vector<db::FileProgress> rows;
  auto row = [&](std::filesystem::path path, std::string state) {
    db::FileProgress p;
    p.path = std::move(path);
    p.state_json = std::move(state);
    rows.push_back(p);
  };
  row(live, open_json);
  row(archived, open_json);
  row(closed, serialize_parser_checkpoint({}));
  // State JSON cut off mid-object, which cannot be parsed as a checkpoint.
  row(broken, "{\"active_turn\":");
  row(env.day_folder() / "gone.jsonl", open_json);
  ASSERT_TRUE(db::store_batch(env.database(), {}, rows).ok());
  // A new Ingestor, as after a restart, reads the progress rows just stored.
  env.reset_ingestor();
  EXPECT_EQ(env.ingestor().active_task_count(), 1u);
  // Closing the live log's turn brings the count from 1 to 0, which shows the restored task was
  // the live one.
  env.ingestor().update_task_activity(live, std::nullopt, true, false);
  EXPECT_EQ(env.payloads(kTaskActivityEvent), std::vector<std::string>{activity(0, false, false)});
}

TEST(IngestorTest, LatestProgressIsKeptAndEmitted) {
  IngestEnv env;
  EXPECT_FALSE(env.ingestor().current_import_progress().has_value());
  ImportProgress progress;
  progress.job_id = "history-1-1";
  progress.status = ImportStatus::kCancelled;
  progress.scope = HistoryScope::kLast30Days;
  progress.operation = ImportOperation::kRebuild;
  env.ingestor().emit_import_progress(progress);
  EXPECT_EQ(env.ingestor().current_import_progress(), progress);
  ASSERT_EQ(env.payloads(kImportProgressEvent).size(), 1u);
  // Members left at their defaults are still written, as zeros, false and null, and the enums
  // appear as their short spellings such as "30d".
  EXPECT_EQ(env.payloads(kImportProgressEvent)[0],
            R"({"jobId":"history-1-1","status":"cancelled","scope":"30d","operation":"rebuild",)"
            R"("userInitiated":false,"processedFiles":0,"totalFiles":0,"processedBytes":0,)"
            R"("totalBytes":0,"importedTurns":0,"message":null})");
}

}  // namespace
}  // namespace zorvane::ingest
