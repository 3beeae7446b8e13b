// The user's settings record (`AppSettings`) with its two sub-records, their defaults, their
// compact JSON form and their two readers: stored text (positions in errors, repeated keys
// refused) and an already parsed command argument (no positions).
//
// The readers are lenient: any key may be missing and takes its default, unknown keys are
// skipped. Values are checked for their JSON type, and the three texts that name one of a few
// choices (historyScope, appearance, quotaDisplayStyle) for being one of them: a command
// argument naming another is refused, while stored text naming another reads as the key's
// default, so a stored record never stops the program and the next save writes a valid one.
// Plain value types and pure functions; thread-compatible.
#ifndef ZORVANE_RECORDS_SETTINGS_H_
#define ZORVANE_RECORDS_SETTINGS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json_read.h"
#include "util/result.h"

namespace zorvane::records {

// Where the taskbar strip was last put, in physical pixels.
struct MonitorPosition {
  int32_t x = 0;
  int32_t y = 0;

  bool operator==(const MonitorPosition&) const = default;
};

// Which performance samples are taken; each switch is on unless stored off.
struct PerformanceMetrics {
  bool cpu = true;
  bool memory = true;
  bool disk = true;
  bool network = true;

  bool operator==(const PerformanceMetrics&) const = default;
};

// The seventeen keys, in the order in which they are written. Member initialisers are the
// defaults (default_app_settings() answers exactly this).
struct AppSettings {
  bool onboarding_complete = false;                         // onboardingComplete
  std::string history_scope = "all";                        // historyScope
  bool include_titles = false;                              // includeTitles
  std::string window_layer = "top";                         // windowLayer
  bool allow_dragging = true;                               // allowDragging
  bool recommended_position = false;                        // recommendedPosition
  bool autostart = true;                                    // autostart
  bool compact_mode = true;                                 // compactMode
  std::string appearance = "modern";                        // appearance
  bool show_equivalent_cost = true;                         // showEquivalentCost
  std::string quota_display_style = "week";                 // quotaDisplayStyle
  bool sound_enabled = true;                                // soundEnabled
  bool taskbar_monitor_enabled = true;                      // taskbarMonitorEnabled
  bool taskbar_monitor_allow_dragging = false;              // taskbarMonitorAllowDragging
  std::optional<MonitorPosition> taskbar_monitor_position;  // taskbarMonitorPosition
  bool performance_monitor_enabled = true;                  // performanceMonitorEnabled
  PerformanceMetrics performance_metrics;                   // performanceMetrics

  bool operator==(const AppSettings&) const = default;
};

AppSettings default_app_settings();

// The choices of the texts that have a closed set. `windowLayer` has none: "bottom" keeps the
// widget on the desktop layer and any other text means the top.
inline constexpr std::array<std::string_view, 3> kHistoryScopes = {"all", "30d", "now"};
inline constexpr std::array<std::string_view, 3> kAppearances = {"retro", "modern", "liquid"};
inline constexpr std::array<std::string_view, 3> kQuotaDisplayStyles = {"week", "fiveHour", "all"};

// Refuses a scope outside kHistoryScopes with the argument reader's words:
// "invalid value: string \"../x\", expected one of `all`, `30d`, `now`".
Status check_history_scope(std::string_view scope);

// Appends the record as one compact JSON object with all seventeen keys
// (`taskbarMonitorPosition` is null when absent).
void serialize_app_settings(const AppSettings& settings, std::string& out);
// Appends {"x":..,"y":..}.
void serialize_monitor_position(const MonitorPosition& position, std::string& out);
// Appends {"cpu":..,"memory":..,"disk":..,"network":..}.
void serialize_performance_metrics(const PerformanceMetrics& metrics, std::string& out);

// Reads stored text (the `app_settings` row). Errors end with " at line L column C".
Result<AppSettings> deserialize_app_settings(std::string_view text);
// Reads the parsed `settings` argument of a command. Missing keys take their defaults (not the
// stored values); errors carry no position.
Result<AppSettings> app_settings_from_value(const json::Value& value);

// The sub-record readers, used inside both readers above; `ctx` says which form of errors.
Result<MonitorPosition> deserialize_monitor_position(const json::Value& value,
                                                     const json::ReadContext& ctx);
Result<PerformanceMetrics> deserialize_performance_metrics(const json::Value& value,
                                                           const json::ReadContext& ctx);

}  // namespace zorvane::records

#endif  // ZORVANE_RECORDS_SETTINGS_H_
