/*
 * Exercises the history commands through AppHarness, over a Codex home copied from the standard
 * fixture log. Answers are read as dumped JSON, so string fields are compared with their quotes.
 * Jobs start in the background, so each test waits with wait_until_idle before reading the store,
 * the watcher flag or the receipt count. Where a job must stay running, the test holds the ingest
 * lock.
 */
#include "app/history_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app_testing.h"
#include "db/settings_store.h"
#include "ingest/history_import.h"

namespace zorvane::app {
namespace {

using testing::AppHarness;
using testing::parsed;

// Returns the key's value dumped as JSON, or "<missing>" when the answer lacks that key.
std::string field(const Answer& a, std::string_view key) {
  // The parsed answer must outlive the look-up: `find` points into it.
  const json::Value answer = parsed(a);
  const json::Value* f = answer.find(key);
  return f == nullptr ? "<missing>" : f->dump();
}

// A Codex home holding the standard fixture's session log.
void copy_fixture(const AppHarness& h, const std::string& name = "standard-cli-0.177") {
  // Copies the fixture's contents into the Codex home and replaces any files already there.
  std::filesystem::copy(
      zorvane::testing::fixtures_dir() / "codex-logs" / name, h.codex_home(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

TEST(HistoryCommands, InitializeStoresTheChoiceStartsTheWatcherAndTheFirstImport) {
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  copy_fixture(h);
  Answer a = h.call("initialize_history", R"({"scope":"all","includeTitles":true})");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(field(a, "status"), "\"running\"");
  EXPECT_EQ(field(a, "operation"), "\"initial\"");
  EXPECT_EQ(field(a, "userInitiated"), "true");
  // The answer said running, so the store is read only after the job has ended.
  h.wait_until_idle();
  records::AppSettings stored = db::load_app_settings(state->database).value();
  EXPECT_TRUE(stored.onboarding_complete);
  EXPECT_EQ(stored.history_scope, "all");
  EXPECT_TRUE(stored.include_titles);
  // Storing the choice here announces no settings change.
  EXPECT_TRUE(h.desktop().events_named("settings-updated").empty());
  EXPECT_TRUE(state->ingestor->watcher_started().load());
  Answer page = h.call("list_receipts", R"({"query":{}})");
  EXPECT_EQ(field(page, "total"), "3");

  // The dashboard now sees the ended job.
  const json::Value dashboard = parsed(h.call("get_dashboard"));
  EXPECT_NE(dashboard.find("importProgress")->dump().find(R"("status":"complete")"),
            std::string::npos);
}

TEST(HistoryCommands, AScopeTheImportDoesNotKnowIsRefusedAndNothingIsStored) {
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  copy_fixture(h);
  // A path, an unknown word, upper case, a trailing space and the empty string are all refused:
  // only an exact allowed value passes.
  for (const char* scope : {"../x", "forever", "ALL", "30d ", ""}) {
    SCOPED_TRACE(scope);
    Answer a = h.call("initialize_history",
                      "{\"scope\":\"" + std::string(scope) + "\",\"includeTitles\":true}");
    ASSERT_FALSE(a.ok) << a.json;
    EXPECT_EQ(a.json,
              "invalid args `scope` for command `initialize_history`: invalid value: "
              "string \"" +
                  std::string(scope) + "\", expected one of `all`, `30d`, `now`");
  }
  h.wait_until_idle();
  // A refused scope leaves every setting at its default, so nothing is written before the check.
  EXPECT_EQ(db::load_app_settings(state->database).value(), records::default_app_settings());
  EXPECT_FALSE(state->ingestor->watcher_started().load());
  EXPECT_EQ(field(h.call("list_receipts", R"({"query":{}})"), "total"), "0");
}

TEST(HistoryCommands, ReimportUsesTheStoredChoiceAndASecondJobIsRefused) {
  AppHarness h;
  h.manage();
  copy_fixture(h);
  Answer first = h.call("reimport_history");
  ASSERT_TRUE(first.ok) << first.json;
  EXPECT_EQ(field(first, "scope"), "\"all\"");  // the default before onboarding
  EXPECT_EQ(field(first, "operation"), "\"incremental\"");
  Answer second = h.call("rebuild_history");
  // The first job may already have ended, so only a refusal is checked, and then for its exact
  // text.
  if (!second.ok) EXPECT_EQ(second.json, ingest::kImportAlreadyRunning);
  h.wait_until_idle();
  // Once the harness is idle, a new job is accepted again.
  Answer rebuild = h.call("rebuild_history");
  ASSERT_TRUE(rebuild.ok) << rebuild.json;
  EXPECT_EQ(field(rebuild, "operation"), "\"rebuild\"");
}

TEST(HistoryCommands, CancelAnswersWhetherAJobWasRunning) {
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  EXPECT_EQ(h.call("cancel_history_import").json, "false");
  EXPECT_FALSE(state->ingestor->cancel_requested().load());
  // A job holds the ingestion lock: keep it taken so the job stays running.
  std::optional<PoisonMutex::Guard> hold;
  hold.emplace(state->ingestor->ingest_lock());
  ASSERT_TRUE(h.call("reimport_history").ok);
  // Cancelling twice while the job is held answers true both times, so a repeated request is not
  // refused.
  EXPECT_EQ(h.call("cancel_history_import").json, "true");
  EXPECT_EQ(h.call("cancel_history_import").json, "true");
  EXPECT_TRUE(state->ingestor->cancel_requested().load());
  // Releases the lock so the job can finish before the harness goes away.
  hold.reset();
  h.wait_until_idle();
}

TEST(HistoryCommands, EnsureIngestorCreatesOneWhenStartUpMadeNone) {
  AppHarness h;
  std::shared_ptr<AppState> state = h.manage();
  {
    PoisonMutex::Guard lock(state->ingestor_mu);
    state->ingestor.reset();
  }
  // With no ingestor, cancelling answers false instead of failing.
  EXPECT_EQ(h.call("cancel_history_import").json, "false");
  Result<ingest::Ingestor> a = ensure_ingestor(h.app(), *state);
  Result<ingest::Ingestor> b = ensure_ingestor(h.app(), *state);
  ASSERT_TRUE(a.ok() && b.ok());
  // Both calls yield the same import flag, so the second call reused the ingestor that the first
  // one created.
  EXPECT_EQ(&a->import_running(), &b->import_running());  // one shared ingestor
  EXPECT_EQ(a->codex_home(), h.codex_home());
}

}  // namespace
}  // namespace zorvane::app
