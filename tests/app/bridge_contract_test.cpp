// The core's side of the page bridge holds to the one table of it,
// web/src/lib/bridge-contract.json, where no compiler sees it: the keys each command reads from
// the page's arguments (in order, with their types), a sender of each event, the window's own
// events, and the keys of the records the core writes. The record readers are checked in
// bridge_contract_readers_test.cpp, the window operations in bridge_contract_window_test.cpp;
// the page's side by web/tests/contract.test.ts.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app_testing.h"
#include "bridge_contract_table.h"
#include "db/ledger_testing.h"
#include "db/receipt.h"
#include "ingest/import_progress.h"
#include "shell/event_hub.h"
#include "shell/geometry.h"
#include "testing/testing.h"
#include "updater/download.h"
#include "util/json_read.h"

namespace zorvane::app {
namespace {

using testing::AppHarness;
using namespace contract;

// The core's events and the dispatcher's commands are the table's by construction (the
// generated header and the dispatcher's static_assert); the window's own are the shell's.
TEST(BridgeContract, TheShellSendsTheTablesWindowEvents) {
  EXPECT_EQ((std::vector<std::string>{std::string(shell::kMovedEvent),
                                      std::string(shell::kCloseRequestedEvent)}),
            names_of("windowEvents"));
}

// The constant of an event: "receipt-created" is kReceiptCreatedEvent.
std::string constant_of(const std::string& event) {
  std::string name = "k";
  bool upper = true;
  for (char c : event) {
    if (c == '-') {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return name + "Event";
}

// A C++ source without its comments and blanks, so that a call reads the same however it is
// wrapped.
std::string code_without_blanks(const std::string& source) {
  std::string out;
  for (size_t i = 0; i < source.size(); ++i) {
    if (source.compare(i, 2, "//") == 0) {
      i = source.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (source.compare(i, 2, "/*") == 0) {
      i = source.find("*/", i + 2);
      if (i == std::string::npos) break;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(source[i])) == 0) out += source[i];
  }
  return out;
}

TEST(BridgeContract, ASendIsFoundHoweverItIsWrapped) {
  EXPECT_NE(code_without_blanks("emit(\n    kOpenLedgerEvent,  // x\n \"null\");")
                .find("emit(kOpenLedgerEvent,"),
            std::string::npos);
  EXPECT_EQ(code_without_blanks("// emit(kOpenLedgerEvent, null)").find("emit("),
            std::string::npos);
}

// An event nobody sends would leave a listener on the page that never fires.
TEST(BridgeContract, SomethingInTheCoreSendsEachEvent) {
  std::string sources;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(zorvane::testing::source_dir() / "src")) {
    if (entry.path().extension() == ".cpp") {
      sources += code_without_blanks(zorvane::testing::read_file(entry.path()));
    }
  }
  for (const std::string& event : names_of("events")) {
    EXPECT_NE(sources.find("emit(" + constant_of(event) + ","), std::string::npos)
        << "nothing emits " << event;
  }
}

// The dispatcher reads the table's keys in the table's order, with their types; a record is
// given with every field the table lists.
TEST(BridgeContract, EachCommandReadsTheTablesArgumentKeysInOrderWithTheirTypes) {
  AppHarness h;  // nothing managed: no command gets past its arguments to act
  for (const json::Value& command : section("commands")) {
    const std::string name = text_of(command, "name");
    expect_reads_table_keys(command, name, [&](const std::string& args) {
      Answer answer = h.call(name, args);
      return Outcome{answer.ok, answer.json};
    });
  }
  // A record argument with every field the table lists is read (the settings as the core
  // writes them: the table does not name the choices of their texts); the call goes on to
  // the state, which is not there.
  std::string settings;
  records::serialize_app_settings(records::default_app_settings(), settings);
  const std::pair<const char*, std::string> records_given[] = {
      {"list_receipts", valid_args(*entry_named("commands", "list_receipts"))},
      {"save_settings", object_text({{"settings", settings}})},
  };
  for (const auto& [name, args] : records_given) {
    EXPECT_EQ(h.call(name, args).json, state_not_managed_text("state", name));
  }
}

// A receipt with every optional field set, so that each is written.
db::Receipt priced_receipt() {
  db::Receipt r = db::ledger_test::make_receipt("turn", "2026-12-16T06:54:24Z");
  r.equivalent_cost_usd = 0.5;
  r.cost_status = "priced";
  return r;
}

TEST(BridgeContract, TheCommandsAnswersHaveTheTablesRecordKeys) {
  AppHarness h;
  h.set_quota([] { return Result<records::UsageSnapshot>(testing::live_snapshot()); });
  h.manage();
  const std::pair<const char*, const char*> replies[] = {
      {"get_dashboard", "{}"},
      {"get_monitor_data", "{}"},
      {"list_receipts", R"({"query":{}})"},
  };
  for (const auto& [command, args] : replies) {
    const std::string reply_type = text_of(*entry_named("commands", command), "reply");
    Answer answer = h.call(command, args);
    ASSERT_TRUE(answer.ok) << command << ": " << answer.json;
    expect_json_record(reply_type, answer.json);
  }
}

TEST(BridgeContract, TheRecordWritersWriteTheTablesKeys) {
  std::string receipt;
  db::serialize_receipt(priced_receipt(), receipt);
  expect_json_record("Receipt", receipt);

  ingest::ImportProgress progress;
  progress.message = "m";
  std::string progress_json;
  ingest::serialize_import_progress(progress, progress_json);
  expect_json_record("ImportProgress", progress_json);

  std::string activity;
  ingest::serialize_task_activity(ingest::TaskActivity{}, activity);
  expect_json_record("TaskActivity", activity);

  records::AppSettings settings;
  settings.taskbar_monitor_position = records::MonitorPosition{1, 2};
  std::string settings_json;
  records::serialize_app_settings(settings, settings_json);
  expect_json_record("AppSettings", settings_json);

  records::UsageSnapshot snapshot = testing::live_snapshot();
  snapshot.secondary = snapshot.primary;
  std::string snapshot_json;
  records::serialize_usage_snapshot(snapshot, snapshot_json);
  expect_json_record("UsageSnapshot", snapshot_json);

  expect_json_record("UpdateCheckResult", updater::to_json(updater::UpdateCheckResult{}));
  expect_json_record("DownloadResult", updater::to_json(updater::DownloadResult{}));

  // The answers of the window operations.
  expect_json_record("PhysicalPosition", shell::to_json(shell::PhysicalPosition{1, 2}));
  expect_json_record("PhysicalSize", shell::to_json(shell::PhysicalSize{3, 4}));
  expect_json_record("Monitor", shell::to_json(shell::MonitorInfo{}));
}

}  // namespace
}  // namespace zorvane::app
