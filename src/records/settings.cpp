/*
 * Reads and writes the settings record and its two sub-records as JSON. Each reader starts from
 * defaults and lets a RecordReader pass it the list index of each key it finds, which a switch
 * turns into an assign, so an absent key keeps its default. Stored text and a parsed argument
 * share read_app_settings and differ only in their ReadContext, which sets the form of each error
 * and how assign_choice treats an unknown choice.
 */
#include "records/settings.h"

#include <algorithm>
#include <span>
#include <utility>

#include "records/assign_internal.h"
#include "util/json_write.h"

namespace zorvane::records {
namespace {

using internal::assign;
using json::ReadContext;
using json::RecordReader;
using json::Value;

// Exact, case-sensitive match by linear search: "All" is not one of kHistoryScopes.
bool is_one_of(std::string_view text, std::span<const std::string_view> choices) {
  return std::find(choices.begin(), choices.end(), text) != choices.end();
}

// "one of `a`, `b`, `c`"
std::string expected_one_of(std::span<const std::string_view> choices) {
  // For kHistoryScopes this builds "one of `all`, `30d`, `now`"; the comma goes only before the
  // second and later choices, and an empty span leaves just "one of ".
  std::string out = "one of ";
  for (size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) out += ", ";
    out.append("`").append(choices[i]).append("`");
  }
  return out;
}

// A text key with a closed set of choices; `field` holds the key's default on entry and keeps
// it when stored text names something else.
Status assign_choice(std::string& field, const Value& v, const ReadContext& ctx,
                     std::span<const std::string_view> choices) {
  // A failed read_string returns at once, for either source, before the choice is looked at.
  ZV_ASSIGN_OR_RETURN(std::string text, json::read_string(v, ctx));
  if (is_one_of(text, choices)) {
    field = std::move(text);
    return {};
  }
  // Stored text naming an unknown choice succeeds with `field` untouched, so a stored appearance
  // "classic" reads as "modern"; only the argument source reaches the error below.
  if (ctx.source() == json::Source::kStoredText) return {};
  return ctx.invalid_value(v, expected_one_of(choices));
}

// No require call follows the visit, so each of the seventeen keys may be absent and keep its
// default.
Result<AppSettings> read_app_settings(const Value& value, const ReadContext& ctx) {
  AppSettings s = default_app_settings();
  // The position of each name in this list is the index the switch below receives; adding or
  // moving a key means changing both, and serialize_app_settings, together.
  RecordReader reader(
      value, ctx, "struct AppSettings", std::nullopt,
      {"onboardingComplete", "historyScope", "includeTitles", "windowLayer", "allowDragging",
       "recommendedPosition", "autostart", "compactMode", "appearance", "showEquivalentCost",
       "quotaDisplayStyle", "soundEnabled", "taskbarMonitorEnabled", "taskbarMonitorAllowDragging",
       "taskbarMonitorPosition", "performanceMonitorEnabled", "performanceMetrics"});
  // A failing assign leaves its field alone, and its error ends the visit and this function;
  // fields already stored are lost with `s`.
  ZV_RETURN_IF_ERROR(reader.visit([&](size_t field, const Value& v) -> Status {
    switch (field) {
      case 0:
        return assign(s.onboarding_complete, json::read_bool(v, ctx));
      case 1:
        return assign_choice(s.history_scope, v, ctx, kHistoryScopes);
      case 2:
        return assign(s.include_titles, json::read_bool(v, ctx));
      case 3:
        // windowLayer has no choice list, so any text is stored as written.
        return assign(s.window_layer, json::read_string(v, ctx));
      case 4:
        return assign(s.allow_dragging, json::read_bool(v, ctx));
      case 5:
        return assign(s.recommended_position, json::read_bool(v, ctx));
      case 6:
        return assign(s.autostart, json::read_bool(v, ctx));
      case 7:
        return assign(s.compact_mode, json::read_bool(v, ctx));
      case 8:
        return assign_choice(s.appearance, v, ctx, kAppearances);
      case 9:
        return assign(s.show_equivalent_cost, json::read_bool(v, ctx));
      case 10:
        return assign_choice(s.quota_display_style, v, ctx, kQuotaDisplayStyles);
      case 11:
        return assign(s.sound_enabled, json::read_bool(v, ctx));
      case 12:
        return assign(s.taskbar_monitor_enabled, json::read_bool(v, ctx));
      case 13:
        return assign(s.taskbar_monitor_allow_dragging, json::read_bool(v, ctx));
      case 14:
        // Read through read_optional, matching the null that serialize_app_settings writes for an
        // absent position.
        return assign(s.taskbar_monitor_position,
                      json::read_optional<MonitorPosition>(v, ctx, deserialize_monitor_position));
      case 15:
        return assign(s.performance_monitor_enabled, json::read_bool(v, ctx));
      case 16:
        // The sub-record gets the same ctx, so its errors take the same form as the outer
        // record's.
        return assign(s.performance_metrics, deserialize_performance_metrics(v, ctx));
    }
    return {};
  }));
  return s;
}

}  // namespace

AppSettings default_app_settings() { return AppSettings{}; }

// Builds an argument-source context so the error carries no position, and wraps the scope in a
// JSON string so the message quotes it as one.
Status check_history_scope(std::string_view scope) {
  if (is_one_of(scope, kHistoryScopes)) return {};
  const ReadContext ctx(json::Source::kArgument);
  return ctx.invalid_value(Value::make_string(std::string(scope)), expected_one_of(kHistoryScopes));
}

void serialize_monitor_position(const MonitorPosition& position, std::string& out) {
  json::Writer w(out);
  w.begin_object().field("x", position.x).field("y", position.y).end_object();
}

void serialize_performance_metrics(const PerformanceMetrics& metrics, std::string& out) {
  json::Writer w(out);
  w.begin_object()
      .field("cpu", metrics.cpu)
      .field("memory", metrics.memory)
      .field("disk", metrics.disk)
      .field("network", metrics.network)
      .end_object();
}

void serialize_app_settings(const AppSettings& s, std::string& out) {
  json::Writer w(out);
  // Keys follow the member order of AppSettings; the four texts go through key and string, the
  // rest through field.
  w.begin_object()
      .field("onboardingComplete", s.onboarding_complete)
      .key("historyScope")
      .string(s.history_scope)
      .field("includeTitles", s.include_titles)
      .key("windowLayer")
      .string(s.window_layer)
      .field("allowDragging", s.allow_dragging)
      .field("recommendedPosition", s.recommended_position)
      .field("autostart", s.autostart)
      .field("compactMode", s.compact_mode)
      .key("appearance")
      .string(s.appearance)
      .field("showEquivalentCost", s.show_equivalent_cost)
      .key("quotaDisplayStyle")
      .string(s.quota_display_style)
      .field("soundEnabled", s.sound_enabled)
      .field("taskbarMonitorEnabled", s.taskbar_monitor_enabled)
      .field("taskbarMonitorAllowDragging", s.taskbar_monitor_allow_dragging)
      .key("taskbarMonitorPosition")
      .value_by([&](std::string& o) {
        // An absent position is written as the literal null, never left out, so every written
        // record has all seventeen keys.
        if (s.taskbar_monitor_position) {
          serialize_monitor_position(*s.taskbar_monitor_position, o);
        } else {
          o.append("null");
        }
      })
      .field("performanceMonitorEnabled", s.performance_monitor_enabled)
      .key("performanceMetrics")
      .value_by([&](std::string& o) { serialize_performance_metrics(s.performance_metrics, o); })
      .end_object();
}

Result<AppSettings> deserialize_app_settings(std::string_view text) {
  return json::read_stored<AppSettings>(text, read_app_settings);
}

Result<AppSettings> app_settings_from_value(const Value& value) {
  ReadContext ctx(json::Source::kArgument);
  return read_app_settings(value, ctx);
}

Result<MonitorPosition> deserialize_monitor_position(const Value& value, const ReadContext& ctx) {
  MonitorPosition p;
  RecordReader reader(value, ctx, "struct MonitorPosition",
                      "struct MonitorPosition with 2 elements", {"x", "y"});
  ZV_RETURN_IF_ERROR(reader.visit([&](size_t field, const Value& v) -> Status {
    // Index 0 is x and any other index is y; both go through read_i32.
    return assign(field == 0 ? p.x : p.y, json::read_i32(v, ctx));
  }));
  // Both coordinates are required after the visit: {"x":5} fails on y even though y would default
  // to 0.
  ZV_RETURN_IF_ERROR(reader.require(0));
  ZV_RETURN_IF_ERROR(reader.require(1));
  return p;
}

Result<PerformanceMetrics> deserialize_performance_metrics(const Value& value,
                                                           const ReadContext& ctx) {
  PerformanceMetrics m;
  // The switches sit in key-list order, so `field` indexes this array directly; no require
  // follows, so an absent switch stays on.
  bool* switches[] = {&m.cpu, &m.memory, &m.disk, &m.network};
  RecordReader reader(value, ctx, "struct PerformanceMetrics", std::nullopt,
                      {"cpu", "memory", "disk", "network"});
  ZV_RETURN_IF_ERROR(reader.visit([&](size_t field, const Value& v) -> Status {
    return assign(*switches[field], json::read_bool(v, ctx));
  }));
  return m;
}

}  // namespace zorvane::records
