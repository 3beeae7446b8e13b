/*
 * Builds the tray's menu and quota texts from the newest usage snapshot and routes menu choices to
 * desktop events. build_tray hands the options to the factory and keeps two TrayLine handles that
 * share the built tray. Those handles later re-text the quota items by their ids.
 */
#include "app/tray_model.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "app/app_icon.h"
#include "shell/png.h"
#include "util/text.h"

namespace zorvane::app {

Status TrayLine::set_text(std::string_view text) const {
  // A default-constructed line holds no tray, so it answers success without doing anything.
  if (tray_ == nullptr) return {};
  return tray_->set_item_text(id_, text);
}

namespace {

std::string percent_text(double remaining) {
  if (std::isnan(remaining)) return "--%";  // no number to show (and none to convert)
  // For example, 123.4 becomes 100, -3 becomes 0, and 42.6 rounds to 43.
  const double clamped = std::clamp(remaining, 0.0, 100.0);
  // The default rounding mode rounds an exact half to the even neighbour (12.5 -> 12).
  return std::to_string(static_cast<int>(std::nearbyint(clamped))) + "%";
}

std::string reset_day_text(int64_t resets_at) {
  // resets_at is taken as seconds since the epoch.
  const std::time_t t = static_cast<std::time_t>(resets_at);
  std::tm local{};
  // localtime_r answers null when the time cannot be broken down into a local date.
  if (localtime_r(&t, &local) == nullptr) return "--";
  char out[16];
  // strftime answers 0 if the text does not fit. "%m/%d" gives five characters, such as "03/07"
  // for 7 March.
  if (std::strftime(out, sizeof out, "%m/%d", &local) == 0) return "--";
  return out;
}

}  // namespace

TrayQuotaTexts format_tray_quota_texts(const std::optional<records::UsageSnapshot>& snapshot) {
  std::string percent = "--%";
  std::string day = "--";
  // A missing snapshot, or one without a primary window, keeps both placeholders.
  if (snapshot && snapshot->primary) {
    percent = percent_text(snapshot->primary->remaining_percent);
    day = reset_day_text(snapshot->primary->resets_at);
  }
  return {text::format("额度剩余：{}", {percent}), text::format("重置日期：{}", {day})};
}

std::vector<shell::TrayItem> tray_menu_items(
    const std::optional<records::UsageSnapshot>& snapshot) {
  TrayQuotaTexts quota = format_tray_quota_texts(snapshot);
  // The third field is the enabled flag: the two quota lines are shown but cannot be chosen.
  return {
      {std::string(kTrayUsageRemaining), std::move(quota.remaining), false},
      {std::string(kTrayUsageReset), std::move(quota.reset), false},
      {std::string(kTrayLedger), "总账", true},
      {std::string(kTraySettings), "设置", true},
      shell::TrayItem::make_separator(),
      {std::string(kTrayQuit), "退出", true},
  };
}

void handle_tray_menu_event(shell::Desktop& desktop, std::string_view id) {
  if (id == kTrayLedger) {
    // The payload is the JSON literal null.
    desktop.emit(kOpenLedgerEvent, "null");
  } else if (id == kTraySettings) {
    desktop.emit(kOpenSettingsEvent, "null");
  } else if (id == kTrayQuit) {
    // Any other id, including the two disabled quota lines, falls through and does nothing.
    desktop.exit(0);
  }
}

Result<TrayQuotaLines> build_tray(shell::Desktop& desktop,
                                  const std::optional<records::UsageSnapshot>& snapshot,
                                  const shell::TrayFactory& build) {
  shell::TrayOptions options;
  options.tooltip = std::string(kTrayTooltip);
  options.icon_png =
      shell::encode_png(default_window_icon(), shell::kDefaultIconSize, shell::kDefaultIconSize);
  options.items = tray_menu_items(snapshot);
  // The callback holds only a reference to `desktop`.
  options.on_activate = [&desktop](std::string_view id) { handle_tray_menu_event(desktop, id); };
  ZV_ASSIGN_OR_RETURN(std::shared_ptr<shell::Tray> tray, build(std::move(options)));
  // Both lines share ownership of the one tray, so the tray stays alive as long as either line is
  // kept.
  return TrayQuotaLines{TrayLine(tray, std::string(kTrayUsageRemaining)),
                        TrayLine(tray, std::string(kTrayUsageReset))};
}

}  // namespace zorvane::app
