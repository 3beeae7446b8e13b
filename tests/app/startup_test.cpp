/*
 * Runs setup_app against a headless desktop with a temporary ledger and checks what start-up does
 * in each case. Logs are imported and watched only after onboarding, the stored window layer is
 * applied, the tray is built, and a price refresh is started. Start-up ends with an error on
 * unreadable settings, an unopenable ledger or a failing taskbar sync. The fixture points the
 * CODEX_HOME and pricing-origin variables at test-owned values for its whole life, and a separate
 * test checks the folder rules for the log home and the ledger path.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "app_testing.h"
#include "db/ledger_testing.h"
#include "db/settings_store.h"
#include "ingest/log_lines.h"
#include "util/paths.h"

namespace zorvane::app {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;

// Start-up on the headless desktop: the Codex home and the price service are the test's own
// (the refresh attempt fails at once on a closed loopback port).
class StartupTest : public ::testing::Test {
 protected:
  StartupTest()
      : codex_home_("CODEX_HOME", h_.codex_home().string()),
        pricing_("ZORVANE_TEST_PRICING_ORIGIN", "https://127.0.0.1:1") {}

  // Writes settings through a separate connection before setup_app opens the ledger. An ASSERT
  // failure here returns only from this helper, not from the test.
  void store_settings(const records::AppSettings& settings) {
    Result<db::Database> database = db::open_database(h_.ledger_path());
    ASSERT_TRUE(database.ok());
    ASSERT_TRUE(db::store_app_settings(*database, settings).ok());
  }
  // A pricing-updated event is taken as proof that the refresh was started, even though it cannot
  // reach the price service.
  bool refresh_attempted(std::chrono::milliseconds within = 10s) {
    return h_.desktop().wait_for(
        [](const std::vector<shell::RecordedEvent>& events) {
          for (const auto& e : events) {
            if (e.name == "pricing-updated") return true;
          }
          return false;
        },
        within);
  }

  AppHarness h_;
  zorvane::testing::ScopedEnv codex_home_;
  zorvane::testing::ScopedEnv pricing_;
};

TEST_F(StartupTest, BeforeOnboardingNothingIsImportedOrWatched) {
  std::filesystem::copy(zorvane::testing::fixtures_dir() / "codex-logs" / "single-turn-cli-0.177",
                        h_.codex_home(), std::filesystem::copy_options::recursive);
  ASSERT_TRUE(setup_app(h_.app(), h_.ledger_path()).ok());
  std::shared_ptr<AppState> state = h_.app().state();
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(std::filesystem::exists(h_.ledger_path()));
  EXPECT_TRUE(refresh_attempted());
  EXPECT_EQ(h_.tray_items().size(), 6u);
  EXPECT_EQ(state->codex_home, h_.codex_home());
  // Gives a wrongly started import time to emit progress before the test checks that none did.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(h_.desktop().events_named("import-progress").empty());
  EXPECT_FALSE(state->ingestor->watcher_started().load());
  // The fixture log was copied into the home, yet with onboarding unfinished nothing reaches the
  // receipts table.
  EXPECT_EQ(db::ledger_test::query_int(h_.ledger_path(), "SELECT COUNT(*) FROM receipts"), 0);
}

TEST_F(StartupTest, AfterOnboardingTheHistoryIsImportedAndNewTurnsAreWatched) {
  std::filesystem::copy(zorvane::testing::fixtures_dir() / "codex-logs" / "single-turn-cli-0.177",
                        h_.codex_home(), std::filesystem::copy_options::recursive);
  records::AppSettings settings;
  settings.onboarding_complete = true;
  settings.window_layer = "bottom";
  store_settings(settings);
  ASSERT_TRUE(setup_app(h_.app(), h_.ledger_path()).ok());
  std::shared_ptr<AppState> state = h_.app().state();
  // The stored bottom layer is applied during start-up, before any settings command runs.
  EXPECT_TRUE(state->window_layer_bottom->bottom());
  h_.wait_until_idle();
  EXPECT_TRUE(h_.desktop().wait_for(
      [](const std::vector<shell::RecordedEvent>& events) {
        for (const auto& e : events) {
          // Only a completed incremental import that the user did not start counts here.
          if (e.name == "import-progress" &&
              e.payload_json.find(R"("status":"complete")") != std::string::npos &&
              e.payload_json.find(R"("operation":"incremental","userInitiated":false)") !=
                  std::string::npos) {
            return true;
          }
        }
        return false;
      },
      10s));
  EXPECT_EQ(db::ledger_test::query_int(h_.ledger_path(), "SELECT COUNT(*) FROM receipts"), 1);
  EXPECT_TRUE(state->ingestor->watcher_started().load());

  // A turn finished after start-up reaches the ledger through the watcher. The watcher sets
  // its watches on its own thread: a turn written before that is seen with the next change,
  // so the test writes another turn while none has arrived.
  std::filesystem::path log;
  for (const auto& e : std::filesystem::recursive_directory_iterator(h_.codex_home())) {
    if (e.path().extension() == ".jsonl") log = e.path();
  }
  auto live_receipt = [](const std::vector<shell::RecordedEvent>& events) {
    for (const auto& e : events) {
      if (e.name == "receipt-created" && e.payload_json.find("live-turn-") != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  bool arrived = false;
  // Tries up to 10 turns and gives each one second. Every turn has a distinct id, so any one of
  // them can match.
  for (int i = 0; i < 10 && !arrived; ++i) {
    zorvane::testing::append_file(log, ingest::testing::turn("live-turn-" + std::to_string(i)));
    arrived = h_.desktop().wait_for(live_receipt, 1s);
  }
  EXPECT_TRUE(arrived);
  EXPECT_GE(db::ledger_test::query_int(h_.ledger_path(), "SELECT COUNT(*) FROM receipts"), 2);
}

TEST_F(StartupTest, UnreadableSettingsEndStartUpAfterTheRefreshStartedAndStayStored) {
  Result<db::Database> database = db::open_database(h_.ledger_path());
  ASSERT_TRUE(database.ok());
  // autostart must be a boolean, so loading fails at column 14, where null begins.
  const std::string broken = R"({"autostart":null})";
  db::ledger_test::exec_sql(
      h_.ledger_path(),
      "INSERT INTO settings (key, value) VALUES ('app_settings', '" + broken + "')");
  ::testing::internal::CaptureStderr();
  Status started = setup_app(h_.app(), h_.ledger_path());
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().message, "invalid type: null, expected a boolean at line 1 column 14");
  EXPECT_NE(err.find(h_.ledger_path().string()), std::string::npos) << err;
  EXPECT_NE(err.find(started.error().message), std::string::npos) << err;
  EXPECT_TRUE(refresh_attempted());
  // Start-up stops before registering state or building the tray. The unreadable row is left as it
  // was and is not replaced by defaults.
  EXPECT_EQ(h_.app().state(), nullptr);
  EXPECT_TRUE(h_.tray_items().empty());
  EXPECT_EQ(db::ledger_test::query_column(h_.ledger_path(),
                                          "SELECT value FROM settings WHERE key = 'app_settings'"),
            std::vector<std::string>{broken});
}

TEST_F(StartupTest, ALedgerThatCannotBeOpenedEndsStartUpBeforeTheRefresh) {
  // A plain file stands where the ledger's folder should be, so opening fails. The refresh is then
  // not seen within 500 ms.
  zorvane::testing::write_file(h_.dir() / "blocker", "a file where the folder should be");
  Status started = setup_app(h_.app(), h_.dir() / "blocker" / db::kLedgerFileName);
  EXPECT_FALSE(started.ok());
  EXPECT_FALSE(refresh_attempted(500ms));
}

TEST_F(StartupTest, ATaskbarSyncFailureEndsStartUpAfterTheStateIsRegistered) {
  Services s = default_services();
  s.sync_taskbar_monitor_window = [](shell::Desktop&, const records::AppSettings&) {
    return Status(make_error("创建任务栏监视器失败：x"));
  };
  AppHarness h(s);
  Status started = setup_app(h.app(), h.ledger_path());
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().message, "创建任务栏监视器失败：x");
  // Unlike unreadable settings, this failure comes after the state is registered, so the state
  // stays reachable.
  EXPECT_NE(h.app().state(), nullptr);
}

// The ingestion's Codex home and the one config.toml is read from follow one rule.
TEST(AppFolders, CodexHomeAndLedgerPath) {
  struct Case {
    std::optional<std::string> codex_home;
    std::string expected;
  };
  // A set CODEX_HOME is used as given, whether relative or not. An empty or unset one falls back
  // to HOME plus .codex.
  const Case cases[] = {
      {"/somewhere/codex", "/somewhere/codex"},  // used unchanged, no ".codex" added
      {"relative/codex", "relative/codex"},
      {"", "/home/u/.codex"},  // empty counts as unset
      {std::nullopt, "/home/u/.codex"},
  };
  zorvane::testing::ScopedEnv home("HOME", "/home/u");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codex_home.value_or("(unset)"));
    zorvane::testing::ScopedEnv codex("CODEX_HOME", c.codex_home);
    EXPECT_EQ(codex_home_dir(), c.expected);
    EXPECT_EQ(paths::codex_home(), std::filesystem::path(c.expected));
  }
  // With XDG_DATA_HOME unset, the ledger path falls back to .local/share under HOME.
  zorvane::testing::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(database_path().value(), "/home/u/.local/share/cn.pellora.zorvane/ledger.sqlite3");
}

}  // namespace
}  // namespace zorvane::app
