#include "records/settings.h"

#include <utility>

#include "util/json_write.h"

namespace zorvane::records {
namespace {

using json::ReadContext;
using json::RecordReader;
using json::Value;

// Reads one bool or text value into an existing field of a record.
Status read_into(bool& out, const Value& v, const ReadContext& ctx) {
  ZV_ASSIGN_OR_RETURN(out, json::read_bool(v, ctx));
  return {};
}
Status read_into(std::string& out, const Value& v, const ReadContext& ctx) {
  ZV_ASSIGN_OR_RETURN(out, json::read_string(v, ctx));
  return {};
}

Result<AppSettings> read_app_settings(const Value& value, const ReadContext& ctx) {
  AppSettings s = default_app_settings();
  RecordReader reader(
      value, ctx, "struct AppSettings", std::nullopt,
      {"onboardingComplete", "historyScope", "includeTitles", "windowLayer", "allowDragging",
       "recommendedPosition", "autostart", "compactMode", "appearance", "showEquivalentCost",
       "quotaDisplayStyle", "soundEnabled", "taskbarMonitorEnabled", "taskbarMonitorAllowDragging",
       "taskbarMonitorPosition", "performanceMonitorEnabled", "performanceMetrics"});
  ZV_RETURN_IF_ERROR(reader.visit([&](size_t field, const Value& v) -> Status {
    switch (field) {
      case 0:
        return read_into(s.onboarding_complete, v, ctx);
      case 1:
        return read_into(s.history_scope, v, ctx);
      case 2:
        return read_into(s.include_titles, v, ctx);
      case 3:
        return read_into(s.window_layer, v, ctx);
      case 4:
        return read_into(s.allow_dragging, v, ctx);
      case 5:
        return read_into(s.recommended_position, v, ctx);
      case 6:
        return read_into(s.autostart, v, ctx);
      case 7:
        return read_into(s.compact_mode, v, ctx);
      case 8:
        return read_into(s.appearance, v, ctx);
      case 9:
        return read_into(s.show_equivalent_cost, v, ctx);
      case 10:
        return read_into(s.quota_display_style, v, ctx);
      case 11:
        return read_into(s.sound_enabled, v, ctx);
      case 12:
        return read_into(s.taskbar_monitor_enabled, v, ctx);
      case 13:
        return read_into(s.taskbar_monitor_allow_dragging, v, ctx);
      case 14: {
        ZV_ASSIGN_OR_RETURN(s.taskbar_monitor_position, json::read_optional<MonitorPosition>(
                                                            v, ctx, deserialize_monitor_position));
        return {};
      }
      case 15:
        return read_into(s.performance_monitor_enabled, v, ctx);
      case 16: {
        ZV_ASSIGN_OR_RETURN(s.performance_metrics, deserialize_performance_metrics(v, ctx));
        return {};
      }
    }
    return {};
  }));
  return s;
}

}  // namespace

AppSettings default_app_settings() { return AppSettings{}; }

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
  std::string position = "null";
  if (s.taskbar_monitor_position) {
    position.clear();
    serialize_monitor_position(*s.taskbar_monitor_position, position);
  }
  std::string metrics;
  serialize_performance_metrics(s.performance_metrics, metrics);

  json::Writer w(out);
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
      .raw(position)
      .field("performanceMonitorEnabled", s.performance_monitor_enabled)
      .key("performanceMetrics")
      .raw(metrics)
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
    ZV_ASSIGN_OR_RETURN(int32_t coordinate, json::read_i32(v, ctx));
    (field == 0 ? p.x : p.y) = coordinate;
    return {};
  }));
  ZV_RETURN_IF_ERROR(reader.require(0));
  ZV_RETURN_IF_ERROR(reader.require(1));
  return p;
}

Result<PerformanceMetrics> deserialize_performance_metrics(const Value& value,
                                                           const ReadContext& ctx) {
  PerformanceMetrics m;
  bool* switches[] = {&m.cpu, &m.memory, &m.disk, &m.network};
  RecordReader reader(value, ctx, "struct PerformanceMetrics", std::nullopt,
                      {"cpu", "memory", "disk", "network"});
  ZV_RETURN_IF_ERROR(reader.visit(
      [&](size_t field, const Value& v) -> Status { return read_into(*switches[field], v, ctx); }));
  return m;
}

}  // namespace zorvane::records
