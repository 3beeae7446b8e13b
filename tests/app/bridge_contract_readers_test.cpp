// The core's record readers hold to the table of the page bridge,
// web/src/lib/bridge-contract.json: fed every key the table lists for a record, each reader
// reads each one (given by key, as the page sends it, a record reads the same as given as the
// array of its values in the table's order), and it reads no key the table does not list (an
// array one value longer than the table's keys is refused).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge_contract_table.h"
#include "db/receipt_page.h"
#include "records/settings.h"
#include "util/json_read.h"

namespace zorvane::app {
namespace {

using namespace contract;

const json::ReadContext kArgument(json::Source::kArgument);

json::Value parsed(const std::string& text) {
  json::ParseResult result = json::parse(text);
  EXPECT_TRUE(result.ok()) << text;
  return result.ok() ? std::move(*result.value) : json::Value();
}

// The values of `object`'s fields in the table's order (null for one it leaves out), and
// `extra` more.
std::string array_form(const std::string& record, const json::Value& object, size_t extra = 0) {
  std::string out = "[";
  for (const Field& field : record_fields(record).value_or(std::vector<Field>{})) {
    if (out.size() > 1) out += ",";
    const json::Value* value = object.find(field.name);
    out += value != nullptr ? value->dump() : "null";
  }
  for (size_t i = 0; i < extra; ++i) out += out.size() > 1 ? ",null" : "null";
  return out + "]";
}

template <typename T>
using Reader = std::function<Result<T>(const json::Value&)>;

// `reader` reads `record` given as `object_text`, which holds the table's keys, by its keys
// as it reads it by the table's order, and reads no more keys than the table lists.
template <typename T>
void expect_reads_the_tables_keys(const std::string& record, const std::string& object_text,
                                  const Reader<T>& reader) {
  SCOPED_TRACE(record + " " + object_text);
  const json::Value object = parsed(object_text);
  expect_record(record, object, record);

  Result<T> by_key = reader(object);
  ASSERT_TRUE(by_key.ok()) << by_key.error().message;
  Result<T> by_order = reader(parsed(array_form(record, object)));
  ASSERT_TRUE(by_order.ok()) << by_order.error().message;
  EXPECT_TRUE(*by_key == *by_order) << "a key of the table is read under another name";

  Result<T> longer = reader(parsed(array_form(record, object, 1)));
  ASSERT_FALSE(longer.ok()) << "the reader reads a key the table does not list";
  EXPECT_NE(longer.error().message.find("fewer elements in array"), std::string::npos)
      << longer.error().message;
}

// Two settings whose every value differs from the default and from the other's, so that a key
// read under another name keeps a value that tells.
std::vector<records::AppSettings> distinct_settings() {
  records::AppSettings a;
  a.onboarding_complete = true;
  a.history_scope = "30d";
  a.include_titles = true;
  a.window_layer = "bottom";
  a.allow_dragging = false;
  a.recommended_position = true;
  a.autostart = false;
  a.compact_mode = false;
  a.appearance = "liquid";
  a.show_equivalent_cost = false;
  a.quota_display_style = "fiveHour";
  a.sound_enabled = false;
  a.taskbar_monitor_enabled = false;
  a.taskbar_monitor_allow_dragging = true;
  a.taskbar_monitor_position = records::MonitorPosition{-12, 1040};
  a.performance_monitor_enabled = false;
  a.performance_metrics = records::PerformanceMetrics{false, true, false, true};

  records::AppSettings b = a;
  for (bool* flag :
       {&b.onboarding_complete, &b.include_titles, &b.allow_dragging, &b.recommended_position,
        &b.autostart, &b.compact_mode, &b.show_equivalent_cost, &b.sound_enabled,
        &b.taskbar_monitor_enabled, &b.taskbar_monitor_allow_dragging,
        &b.performance_monitor_enabled, &b.performance_metrics.cpu, &b.performance_metrics.memory,
        &b.performance_metrics.disk, &b.performance_metrics.network}) {
    *flag = !*flag;
  }
  b.history_scope = "now";
  b.appearance = "retro";
  b.quota_display_style = "all";
  b.taskbar_monitor_position = records::MonitorPosition{7, -3};
  return {a, b};
}

TEST(BridgeContractReaders, TheReceiptQueryReaderReadsTheTablesKeys) {
  expect_reads_the_tables_keys<db::ReceiptQuery>(
      "ReceiptQuery", table_record_text("ReceiptQuery"),
      [](const json::Value& v) { return db::receipt_query_from_value(v); });
}

TEST(BridgeContractReaders, TheSettingsReadersReadTheTablesKeysAndWhatTheWriterWrote) {
  for (const records::AppSettings& settings : distinct_settings()) {
    std::string text;
    records::serialize_app_settings(settings, text);
    expect_reads_the_tables_keys<records::AppSettings>("AppSettings", text,
                                                       records::app_settings_from_value);
    Result<records::AppSettings> read = records::app_settings_from_value(parsed(text));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, settings);

    std::string position;
    records::serialize_monitor_position(*settings.taskbar_monitor_position, position);
    expect_reads_the_tables_keys<records::MonitorPosition>(
        "MonitorPosition", position,
        [](const json::Value& v) { return records::deserialize_monitor_position(v, kArgument); });

    std::string metrics;
    records::serialize_performance_metrics(settings.performance_metrics, metrics);
    expect_reads_the_tables_keys<records::PerformanceMetrics>(
        "PerformanceMetrics", metrics, [](const json::Value& v) {
          return records::deserialize_performance_metrics(v, kArgument);
        });
  }
}

}  // namespace
}  // namespace zorvane::app
