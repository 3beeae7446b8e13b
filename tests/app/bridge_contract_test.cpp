// The core's side of the page bridge holds to the one table of it,
// web/src/lib/bridge-contract.json: the dispatcher's commands, the keys each one reads from the
// page's arguments (in order, with their types), the events the core sends, the window's own
// events, and the keys of the records the core writes. The page's side is checked against the
// same table by web/tests/contract.test.ts.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app_testing.h"
#include "db/ledger_testing.h"
#include "db/receipt.h"
#include "ingest/import_progress.h"
#include "records/page_events.h"
#include "shell/bridge.h"
#include "shell/event_hub.h"
#include "testing/testing.h"
#include "updater/download.h"
#include "util/json_read.h"

namespace zorvane::app {
namespace {

using testing::AppHarness;

const json::Value& contract() {
  static const json::Value table = [] {
    const std::string text = zorvane::testing::read_file(zorvane::testing::source_dir() / "web" /
                                                         "src" / "lib" / "bridge-contract.json");
    json::ParseResult parsed = json::parse(text);
    EXPECT_TRUE(parsed.ok()) << "bridge-contract.json does not parse";
    return parsed.ok() ? std::move(*parsed.value) : json::Value();
  }();
  return table;
}

const std::vector<json::Value>& section(std::string_view name) {
  static const std::vector<json::Value> none;
  const json::Value* list = contract().find(name);
  return list != nullptr && list->is_array() ? list->items() : none;
}

std::string text_of(const json::Value& entry, std::string_view key) {
  const json::Value* value = entry.find(key);
  return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

std::vector<std::string> names_of(std::string_view list) {
  std::vector<std::string> names;
  for (const json::Value& entry : section(list)) names.push_back(text_of(entry, "name"));
  return names;
}

template <typename Range>
std::vector<std::string> strings(const Range& range) {
  return std::vector<std::string>(range.begin(), range.end());
}

TEST(BridgeContract, TheDispatcherServesTheTablesCommandsInItsOrder) {
  ASSERT_FALSE(section("commands").empty());
  EXPECT_EQ(strings(Dispatcher::command_names()), names_of("commands"));
}

TEST(BridgeContract, TheCoreSendsTheTablesEventsAndTheWindowsOwn) {
  ASSERT_FALSE(section("events").empty());
  EXPECT_EQ(strings(kPageEvents), names_of("events"));
  EXPECT_EQ((std::vector<std::string>{std::string(shell::kMovedEvent),
                                      std::string(shell::kCloseRequestedEvent)}),
            names_of("windowEvents"));
}

// The constant of an event in page_events.h: "receipt-created" is kReceiptCreatedEvent.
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

// An event nobody sends would leave a listener on the page that never fires.
TEST(BridgeContract, SomethingInTheCoreSendsEachEvent) {
  std::string sources;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(zorvane::testing::source_dir() / "src")) {
    if (entry.path().extension() == ".cpp") sources += zorvane::testing::read_file(entry.path());
  }
  for (const std::string& event : names_of("events")) {
    EXPECT_NE(sources.find("emit(" + constant_of(event) + ","), std::string::npos)
        << "nothing emits " << event;
  }
}

// An argument of the table's type, and one of another type.
struct Sample {
  std::string valid;
  std::string wrong;
};

Sample sample_of(const std::string& type) {
  if (type == "string") return {R"("all")", "7"};
  if (type == "boolean") return {"true", R"("true")"};
  if (type == "i32") return {"1", "1.5"};
  return {"{}", "7"};  // a record
}

std::string object_text(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ",";
    out += "\"" + key + "\":" + value;
  }
  return out + "}";
}

// The dispatcher reads the table's keys in the table's order: with the keys before one given
// rightly, the call names that key when it is missing and when it has the wrong type.
TEST(BridgeContract, EachCommandReadsTheTablesArgumentKeysInOrderWithTheirTypes) {
  AppHarness h;  // nothing managed: no command gets past its arguments to act
  for (const json::Value& command : section("commands")) {
    const std::string name = text_of(command, "name");
    const json::Value* args = command.find("args");
    ASSERT_TRUE(args != nullptr && args->is_array()) << name;
    std::vector<std::pair<std::string, std::string>> before;
    for (const json::Value& arg : args->items()) {
      const std::string key = text_of(arg, "key");
      const Sample sample = sample_of(text_of(arg, "type"));
      const std::string prefix = "invalid args `" + key + "` for command `" + name + "`: ";

      Answer missing = h.call(name, object_text(before));
      EXPECT_EQ(missing.json, shell::invalid_args_text(
                                  key, name, "command " + name + " missing required key " + key))
          << name;

      std::vector<std::pair<std::string, std::string>> wrong = before;
      wrong.emplace_back(key, sample.wrong);
      Answer mistyped = h.call(name, object_text(wrong));
      EXPECT_FALSE(mistyped.ok) << name << " " << key;
      EXPECT_EQ(mistyped.json.substr(0, prefix.size()), prefix) << mistyped.json;

      before.emplace_back(key, sample.valid);
    }
  }
}

// The fields of a record of the table; a name ending "?" may be left out.
struct Field {
  std::string name;
  std::string type;
  bool optional = false;
};

std::optional<std::vector<Field>> record_fields(const std::string& record) {
  const json::Value* records = contract().find("records");
  const json::Value* fields = records != nullptr ? records->find(record) : nullptr;
  if (fields == nullptr || !fields->is_object()) return std::nullopt;
  std::vector<Field> out;
  for (const auto& [key, type] : fields->members()) {
    Field field{key, type.is_string() ? type.as_string() : std::string()};
    if (!field.name.empty() && field.name.back() == '?') {
      field.name.pop_back();
      field.optional = true;
    }
    out.push_back(std::move(field));
  }
  return out;
}

// The record a field's type names, if any ("Receipt[]", "UsageWindow | null": the record).
std::string record_named(std::string type) {
  const std::string nullable = " | null";
  if (type.size() > nullable.size() &&
      type.compare(type.size() - nullable.size(), nullable.size(), nullable) == 0) {
    type.resize(type.size() - nullable.size());
  }
  if (type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0) type.resize(type.size() - 2);
  return record_fields(type) ? type : std::string();
}

// Every key of `value` and of the records inside it is a field of the table's record, and
// every field not marked optional is there.
void expect_record(const std::string& record, const json::Value& value, const std::string& where) {
  std::optional<std::vector<Field>> fields = record_fields(record);
  ASSERT_TRUE(fields.has_value()) << "no record " << record << " in the table";
  ASSERT_TRUE(value.is_object()) << where << " is not an object";
  std::set<std::string> known;
  for (const Field& field : *fields) {
    known.insert(field.name);
    const json::Value* member = value.find(field.name);
    if (member == nullptr) {
      EXPECT_TRUE(field.optional) << where << " has no " << field.name;
      continue;
    }
    const std::string inner = record_named(field.type);
    if (inner.empty()) continue;
    const std::string path = where + "." + field.name;
    if (member->is_object()) expect_record(inner, *member, path);
    for (const json::Value& item : member->items()) expect_record(inner, item, path + "[]");
  }
  for (const auto& [key, member] : value.members()) {
    EXPECT_TRUE(known.count(key) == 1) << where << " writes " << key << ", not in the table";
  }
}

void expect_json_record(const std::string& record, const std::string& text) {
  json::ParseResult parsed = json::parse(text);
  ASSERT_TRUE(parsed.ok()) << text;
  expect_record(record, *parsed.value, record);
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
    std::string reply_type;
    for (const json::Value& entry : section("commands")) {
      if (text_of(entry, "name") == command) reply_type = text_of(entry, "reply");
    }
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
}

}  // namespace
}  // namespace zorvane::app
