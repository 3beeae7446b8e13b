/*
 * Tests the AppSettings record: its defaults, the writer, and two readers whose rules differ.
 * serialize_app_settings writes every key in one fixed order. deserialize_app_settings reads
 * stored text. It gives errors with line and column, and a value outside a closed set falls back
 * to that key's default. app_settings_from_value reads an already parsed command argument. Its
 * errors have no position, a value outside a closed set is refused, and surplus array elements are
 * counted. Records go through written() and check_cases, and the round-trip test ties the writer
 * and both readers together.
 */
#include "records/settings.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "records/token_usage.h"
#include "util/json_read.h"

namespace zorvane::records {
namespace {

// The exact text the defaults serialize to. Its key order is the writer's order, and it is also
// the order the array form is read in. An unset position is written as null.
constexpr const char* kDefaultJson =
    R"({"onboardingComplete":false,"historyScope":"all","includeTitles":false,)"
    R"("windowLayer":"top","allowDragging":true,"recommendedPosition":false,"autostart":true,)"
    R"("compactMode":true,"appearance":"modern","showEquivalentCost":true,)"
    R"("quotaDisplayStyle":"week","soundEnabled":true,"taskbarMonitorEnabled":true,)"
    R"("taskbarMonitorAllowDragging":false,"taskbarMonitorPosition":null,)"
    R"("performanceMonitorEnabled":true,)"
    R"("performanceMetrics":{"cpu":true,"memory":true,"disk":true,"network":true}})";

// The serializer appends to out. Tests compare records through this text and print it in failure
// messages.
std::string written(const AppSettings& s) {
  std::string out;
  serialize_app_settings(s, out);
  return out;
}

// A parse failure is turned into an error with its own prefix, so it can't be mistaken for an
// error from the settings reader.
Result<AppSettings> from_argument(std::string_view text) {
  json::ParseOptions options;
  options.keep_last_duplicate = true;  // as the command dispatcher hands the argument over
  json::ParseResult parsed = json::parse(text, options);
  if (!parsed.ok()) return make_error("test input is not JSON: " + parsed.error.text());
  return app_settings_from_value(*parsed.value);
}

TEST(RecordsSettingsTest, DefaultsAreTheDocumentedValues) {
  AppSettings d = default_app_settings();
  EXPECT_FALSE(d.onboarding_complete);
  EXPECT_EQ(d.history_scope, "all");
  EXPECT_FALSE(d.include_titles);
  EXPECT_EQ(d.window_layer, "top");
  EXPECT_TRUE(d.allow_dragging);
  EXPECT_FALSE(d.recommended_position);
  EXPECT_TRUE(d.autostart);
  EXPECT_TRUE(d.compact_mode);
  EXPECT_EQ(d.appearance, "modern");
  EXPECT_TRUE(d.show_equivalent_cost);
  EXPECT_EQ(d.quota_display_style, "week");
  EXPECT_TRUE(d.sound_enabled);
  EXPECT_TRUE(d.taskbar_monitor_enabled);
  EXPECT_FALSE(d.taskbar_monitor_allow_dragging);
  EXPECT_FALSE(d.taskbar_monitor_position.has_value());
  EXPECT_TRUE(d.performance_monitor_enabled);
  // All four metrics default to true, matching the "performanceMetrics" object in kDefaultJson.
  EXPECT_EQ(d.performance_metrics, (PerformanceMetrics{true, true, true, true}));
  EXPECT_EQ(written(d), kDefaultJson);
}

TEST(RecordsSettingsTest, WritesEveryKeyInOrderWithEscapedTexts) {
  AppSettings s;
  s.onboarding_complete = true;
  s.history_scope = "30d";
  s.window_layer = "bottom";
  s.appearance = "像素\n\"复古\"\\/";
  s.quota_display_style = std::string("a\x01") + "\t";
  // -2147483647 - 1 spells the smallest int32 because the literal 2147483648 does not fit in int
  // before it is negated. Both extremes are written digit for digit.
  s.taskbar_monitor_position = MonitorPosition{-2147483647 - 1, 2147483647};
  s.performance_metrics = {false, true, false, true};
  EXPECT_EQ(written(s),
            R"({"onboardingComplete":true,"historyScope":"30d","includeTitles":false,)"
            R"("windowLayer":"bottom","allowDragging":true,"recommendedPosition":false,)"
            R"("autostart":true,"compactMode":true,"appearance":"像素\n\"复古\"\\/",)"
            R"("showEquivalentCost":true,"quotaDisplayStyle":"a\u0001\t","soundEnabled":true,)"
            R"("taskbarMonitorEnabled":true,"taskbarMonitorAllowDragging":false,)"
            R"("taskbarMonitorPosition":{"x":-2147483648,"y":2147483647},)"
            R"("performanceMonitorEnabled":true,)"
            R"("performanceMetrics":{"cpu":false,"memory":true,"disk":false,"network":true}})");

  std::string position, metrics;
  // The sub-record writers can be used on their own and give the same text as the nested values
  // inside the full record.
  serialize_monitor_position({3, -4}, position);
  serialize_performance_metrics({true, false, true, false}, metrics);
  EXPECT_EQ(position, R"({"x":3,"y":-4})");
  EXPECT_EQ(metrics, R"({"cpu":true,"memory":false,"disk":true,"network":false})");
}

// With error null a success is expected; with error set, change is not used.
struct ReadCase {
  const char* text;
  std::function<void(AppSettings&)> change;  // applied to the defaults: the expected record
  const char* error = nullptr;               // or the expected error text
};

// Each case is checked both by comparing the written text and with operator==, so a field that one
// of the two comparisons leaves out is still caught by the other.
void check_cases(const std::vector<ReadCase>& cases,
                 const std::function<Result<AppSettings>(std::string_view)>& read) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.text);
    Result<AppSettings> r = read(c.text);
    if (c.error) {
      // written(*r) in the message is evaluated only when the check fails, that is, only when r
      // did succeed.
      ASSERT_FALSE(r.ok()) << written(*r);
      EXPECT_EQ(r.error().message, c.error);
    } else {
      ASSERT_TRUE(r.ok()) << r.error().message;
      AppSettings expected = default_app_settings();
      if (c.change) c.change(expected);
      EXPECT_EQ(written(*r), written(expected));
      EXPECT_TRUE(*r == expected);
    }
  }
}

// Key names must match exactly, so "AutoStart" is ignored as an unknown key. Unknown keys may hold
// any nested value. An empty array or empty metrics object keeps every default.
TEST(RecordsSettingsTest, StoredTextMissingAndUnknownKeysTakeDefaults) {
  check_cases(
      {
          {"{}", nullptr},
          {" [ ] \n", nullptr},
          {R"({"foo":1,"bar":[1,{"x":null}],"baz":{"autostart":false}})", nullptr},
          {R"({"AutoStart":false,"SOUNDENABLED":false})", nullptr},
          {R"({"taskbarMonitorPosition":null})", nullptr},
          {R"({"performanceMetrics":{}})", nullptr},
          {R"({"performanceMetrics":[]})", nullptr},
          {R"({"performanceMetrics":{"cpu":false}})",
           [](AppSettings& s) { s.performance_metrics.cpu = false; }},
          {R"({"performanceMetrics":[false,true,false]})",
           [](AppSettings& s) {
             s.performance_metrics.cpu = false;
             s.performance_metrics.disk = false;
           }},
          {"[true]", [](AppSettings& s) { s.onboarding_complete = true; }},
          {R"([false,"now",true,"bottom"])",
           [](AppSettings& s) {
             s.history_scope = "now";
             s.include_titles = true;
             s.window_layer = "bottom";
           }},
          {R"({"windowLayer":"任意的文字 \u00e9"})",
           [](AppSettings& s) { s.window_layer = "任意的文字 é"; }},
          {R"({"windowLayer":""})", [](AppSettings& s) { s.window_layer = ""; }},
          {R"({"historyScope":"30d","appearance":"liquid","quotaDisplayStyle":"fiveHour"})",
           [](AppSettings& s) {
             s.history_scope = "30d";
             s.appearance = "liquid";
             s.quota_display_style = "fiveHour";
           }},
          {R"({"taskbarMonitorPosition":[10,20]})",
           [](AppSettings& s) {
             s.taskbar_monitor_position = MonitorPosition{10, 20};
           }},
          {R"({"taskbarMonitorPosition":{"z":1,"y":2147483647,"x":-2147483648}})",
           [](AppSettings& s) {
             s.taskbar_monitor_position = MonitorPosition{-2147483647 - 1, 2147483647};
           }},
          {"\t{\"autostart\":false}\r\n ", [](AppSettings& s) { s.autostart = false; }},
      },
      deserialize_app_settings);
}

// A stored text that names none of its key's choices was written when any text was taken; it
// reads as the key's default so the record, and with it the program, still loads.
TEST(RecordsSettingsTest, StoredTextOutsideAClosedSetReadsAsTheDefault) {
  // historyScope, appearance and quotaDisplayStyle each have a closed set, and the match is exact:
  // a different case or an added space counts as outside. windowLayer has no closed set and keeps
  // any text.
  check_cases(
      {
          {R"({"appearance":"xyz\u0000<script>","historyScope":"../../etc"})", nullptr},
          {R"({"historyScope":"任意的文字","appearance":"classic","quotaDisplayStyle":"month"})",
           nullptr},
          {R"({"historyScope":"ALL","appearance":"Modern","quotaDisplayStyle":"fivehour"})",
           nullptr},
          {R"({"historyScope":"","appearance":" retro","quotaDisplayStyle":"week "})", nullptr},
          {R"({"onboardingComplete":true,"historyScope":"now ","includeTitles":true})",
           [](AppSettings& s) {
             s.onboarding_complete = true;
             s.include_titles = true;
           }},
          {R"([false,"forever",false,"top",true,false,true,true,"xyz"])", nullptr},
          // The type is still checked.
          {R"({"appearance":7})", nullptr,
           "invalid type: integer `7`, expected a string at line 1 column 15"},
      },
      deserialize_app_settings);
}

// A value of the wrong type is placed where it begins; other failures where the reader
// stopped.
TEST(RecordsSettingsTest, StoredTextErrorsCarryThePosition) {
  check_cases(
      {
          {"", nullptr, "EOF while parsing a value at line 1 column 0"},
          {" \n\t ", nullptr, "EOF while parsing a value at line 2 column 2"},
          {"{} {}", nullptr, "trailing characters at line 1 column 4"},
          {R"("top")", nullptr,
           "invalid type: string \"top\", expected struct AppSettings at line 1 column 1"},
          {"null", nullptr, "invalid type: null, expected struct AppSettings at line 1 column 1"},
          {R"({"autostart":null})", nullptr,
           "invalid type: null, expected a boolean at line 1 column 14"},
          {R"({"autostart":1})", nullptr,
           "invalid type: integer `1`, expected a boolean at line 1 column 14"},
          {R"({"historyScope":5})", nullptr,
           "invalid type: integer `5`, expected a string at line 1 column 17"},
          {"{\"soundEnabled\":true,\n\"soundEnabled\":false}", nullptr,
           "duplicate field `soundEnabled` at line 2 column 14"},
          {R"({"performanceMetrics":null})", nullptr,
           "invalid type: null, expected struct PerformanceMetrics at line 1 column 23"},
          {R"({"performanceMetrics":{"cpu":true,"cpu":true}})", nullptr,
           "duplicate field `cpu` at line 1 column 39"},
          {R"({"performanceMetrics":{"disk":"yes"}})", nullptr,
           "invalid type: string \"yes\", expected a boolean at line 1 column 31"},
          {R"({"performanceMetrics":[true,true,true,true,true]})", nullptr,
           "trailing characters at line 1 column 44"},
          {R"({"taskbarMonitorPosition":{"y":1}})", nullptr,
           "missing field `x` at line 1 column 33"},
          {R"({"taskbarMonitorPosition":{"x":1}})", nullptr,
           "missing field `y` at line 1 column 33"},
          {R"({"taskbarMonitorPosition":{"x":1,"x":2,"y":3}})", nullptr,
           "duplicate field `x` at line 1 column 36"},
          {R"({"taskbarMonitorPosition":{"x":1.5,"y":0}})", nullptr,
           "invalid type: floating point `1.5`, expected i32 at line 1 column 32"},
          {R"({"taskbarMonitorPosition":{"x":1e2,"y":0}})", nullptr,
           "invalid type: floating point `100.0`, expected i32 at line 1 column 32"},
          {R"({"taskbarMonitorPosition":{"x":2147483648,"y":0}})", nullptr,
           "invalid value: integer `2147483648`, expected i32 at line 1 column 41"},
          {R"({"taskbarMonitorPosition":{"x":0,"y":-2147483649}})", nullptr,
           "invalid value: integer `-2147483649`, expected i32 at line 1 column 48"},
          {R"({"taskbarMonitorPosition":[10]})", nullptr,
           "invalid length 1, expected struct MonitorPosition with 2 elements at line 1 column 30"},
          {R"({"taskbarMonitorPosition":[]})", nullptr,
           "invalid length 0, expected struct MonitorPosition with 2 elements at line 1 column 28"},
          {R"({"taskbarMonitorPosition":[10,20,30]})", nullptr,
           "trailing characters at line 1 column 34"},
          {R"({"taskbarMonitorPosition":true})", nullptr,
           "invalid type: boolean `true`, expected struct MonitorPosition at line 1 column 27"},
          {R"([false,"all",false,"top",true,false,true,true,"modern",true,"week",true,true,)"
           R"(false,null,true,[],0])",
           nullptr, "trailing characters at line 1 column 97"},
          {R"({"autostart":true,)", nullptr, "EOF while parsing an object at line 1 column 18"},
      },
      deserialize_app_settings);
}

TEST(RecordsSettingsTest, CommandArgumentHasNoPositionAndCountsSurplusElements) {
  // Here errors carry no position, and surplus elements are counted in full: 5 metrics, 3 position
  // values, 18 settings, each against the upper limit of 4, 2 and 17.
  check_cases(
      {
          {R"({"onboardingComplete":true,"unknown":[1,2]})",
           [](AppSettings& s) { s.onboarding_complete = true; }},
          // The parsed argument holds each key once, its last value.
          {R"({"soundEnabled":true,"soundEnabled":false})",
           [](AppSettings& s) { s.sound_enabled = false; }},
          {"[]", nullptr},
          {R"({"autostart":null})", nullptr, "invalid type: null, expected a boolean"},
          {R"({"historyScope":12.5})", nullptr,
           "invalid type: floating point `12.5`, expected a string"},
          {R"({"performanceMetrics":null})", nullptr,
           "invalid type: null, expected struct PerformanceMetrics"},
          {R"({"performanceMetrics":[true,true,true,true,true]})", nullptr,
           "invalid length 5, expected fewer elements in array"},
          {R"({"taskbarMonitorPosition":[1]})", nullptr,
           "invalid length 1, expected struct MonitorPosition with 2 elements"},
          {R"({"taskbarMonitorPosition":[1,2,3]})", nullptr,
           "invalid length 3, expected fewer elements in array"},
          {R"({"taskbarMonitorPosition":{"y":1}})", nullptr, "missing field `x`"},
          {R"({"taskbarMonitorPosition":{"x":4294967296,"y":1}})", nullptr,
           "invalid value: integer `4294967296`, expected i32"},
          {R"([false,"all",false,"top",true,false,true,true,"modern",true,"week",true,true,)"
           R"(false,null,true,[],0])",
           nullptr, "invalid length 18, expected fewer elements in array"},
          {"7", nullptr, "invalid type: integer `7`, expected struct AppSettings"},
      },
      from_argument);
}

// The message names the refused text with control characters escaped, then lists the choices in a
// fixed order.
TEST(RecordsSettingsTest, CommandArgumentOutsideAClosedSetIsRefused) {
  const char* scopes = "expected one of `all`, `30d`, `now`";
  const char* appearances = "expected one of `retro`, `modern`, `liquid`";
  const char* styles = "expected one of `week`, `fiveHour`, `all`";
  struct Case {
    const char* text;
    std::string error;
  };
  const Case cases[] = {
      {R"({"appearance":"xyz\u0000<script>"})",
       std::string(R"(invalid value: string "xyz\u0000<script>", )") + appearances},
      {R"({"historyScope":"../../etc"})",
       std::string(R"(invalid value: string "../../etc", )") + scopes},
      {R"({"historyScope":"ALL"})", std::string(R"(invalid value: string "ALL", )") + scopes},
      {R"({"historyScope":""})", std::string(R"(invalid value: string "", )") + scopes},
      {R"({"appearance":"Modern"})",
       std::string(R"(invalid value: string "Modern", )") + appearances},
      {R"({"quotaDisplayStyle":"five-hour"})",
       std::string(R"(invalid value: string "five-hour", )") + styles},
      {R"([false,"all",false,"top",true,false,true,true,"classic"])",
       std::string(R"(invalid value: string "classic", )") + appearances},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<AppSettings> r = from_argument(c.text);
    ASSERT_FALSE(r.ok()) << written(*r);
    EXPECT_EQ(r.error().message, c.error);
  }
  // Every choice is taken as it is; windowLayer has no closed set.
  for (std::string_view scope : kHistoryScopes) {
    for (std::string_view appearance : kAppearances) {
      for (std::string_view style : kQuotaDisplayStyles) {
        const std::string text = R"({"historyScope":")" + std::string(scope) +
                                 R"(","appearance":")" + std::string(appearance) +
                                 R"(","quotaDisplayStyle":")" + std::string(style) +
                                 R"(","windowLayer":"Bottom"})";
        SCOPED_TRACE(text);
        Result<AppSettings> r = from_argument(text);
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(r->history_scope, scope);
        EXPECT_EQ(r->appearance, appearance);
        EXPECT_EQ(r->quota_display_style, style);
        EXPECT_EQ(r->window_layer, "Bottom");
      }
    }
  }
}

TEST(RecordsSettingsTest, HistoryScopeCheckNamesTheChoices) {
  for (std::string_view scope : kHistoryScopes) EXPECT_TRUE(check_history_scope(scope).ok());
  EXPECT_EQ(check_history_scope("../x").error().message,
            R"(invalid value: string "../x", expected one of `all`, `30d`, `now`)");
  EXPECT_EQ(check_history_scope(std::string("a\0b", 3)).error().message,
            R"(invalid value: string "a\u0000b", expected one of `all`, `30d`, `now`)");
}

// Both readers must give back a record equal to the one written, and writing the stored result
// again must reproduce the text byte for byte.
TEST(RecordsSettingsTest, WrittenRecordReadsBackTheSame) {
  AppSettings plain = default_app_settings();
  // Starts default-constructed and then sets every field, so every key differs from the defaults
  // except windowLayer's free text.
  AppSettings changed;
  changed.onboarding_complete = true;
  changed.history_scope = "now";
  changed.include_titles = true;
  // windowLayer has no closed set, so quotes, a newline and control bytes must survive escaping
  // and reading back.
  changed.window_layer = "液态 \"玻璃\"\n\x7f\x1f";
  changed.allow_dragging = false;
  changed.recommended_position = true;
  changed.autostart = false;
  changed.compact_mode = false;
  changed.appearance = "retro";
  changed.show_equivalent_cost = false;
  changed.quota_display_style = "fiveHour";
  changed.sound_enabled = false;
  changed.taskbar_monitor_enabled = false;
  changed.taskbar_monitor_allow_dragging = true;
  changed.taskbar_monitor_position = MonitorPosition{-2147483647 - 1, 0};
  changed.performance_monitor_enabled = false;
  changed.performance_metrics = {false, false, false, false};

  for (const AppSettings& s : {plain, changed}) {
    std::string text = written(s);
    SCOPED_TRACE(text);
    Result<AppSettings> stored = deserialize_app_settings(text);
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    EXPECT_TRUE(*stored == s);
    Result<AppSettings> argument = from_argument(text);
    ASSERT_TRUE(argument.ok()) << argument.error().message;
    EXPECT_TRUE(*argument == s);
    EXPECT_EQ(written(*stored), text);
  }
}

// A ReadContext selects the stored-text rules or the argument rules. Both accept an object with an
// unknown key, where the metrics left out stay true, and the two-element array form of a position.
TEST(RecordsSettingsTest, SubRecordReadersReadBothForms) {
  json::ReadContext stored(json::Source::kStoredText);
  json::ReadContext argument(json::Source::kArgument);
  json::ParseResult object = json::parse(R"({"network":false,"extra":1})");
  json::ParseResult array = json::parse("[5,-6]");
  ASSERT_TRUE(object.ok() && array.ok());

  for (const json::ReadContext* ctx : {&stored, &argument}) {
    Result<PerformanceMetrics> metrics = deserialize_performance_metrics(*object.value, *ctx);
    ASSERT_TRUE(metrics.ok()) << metrics.error().message;
    EXPECT_EQ(*metrics, (PerformanceMetrics{true, true, true, false}));
    Result<MonitorPosition> position = deserialize_monitor_position(*array.value, *ctx);
    ASSERT_TRUE(position.ok()) << position.error().message;
    EXPECT_EQ(*position, (MonitorPosition{5, -6}));
  }
}

TEST(RecordsTokenUsageTest, WritesSixCountsInOrder) {
  std::string out;
  // -9223372036854775807 - 1 spells the smallest int64 for the same literal-range reason as the
  // int32 case, and it is written exactly.
  serialize_token_usage({3022, 300, 21, 36, 3, -9223372036854775807 - 1}, out);
  EXPECT_EQ(out,
            R"({"inputTokens":3022,"cachedInputTokens":300,"cacheWriteInputTokens":21,)"
            R"("outputTokens":36,"reasoningOutputTokens":3,"totalTokens":-9223372036854775808})");
}

}  // namespace
}  // namespace zorvane::records
