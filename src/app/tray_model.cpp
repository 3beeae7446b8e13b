#include "app/tray_model.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "util/text.h"

namespace zorvane::app {

Status TrayItem::set_text(std::string_view text) const {
  if (menu_ == nullptr) return {};
  return menu_->set_text(id_, text);
}

namespace {

std::string percent_text(double remaining) {
  // NaN compares false both ways and would pass the clamp: it has no percent to show.
  if (std::isnan(remaining)) return "--%";
  const double clamped = std::clamp(remaining, 0.0, 100.0);
  // The default rounding mode rounds an exact half to the even neighbour (12.5 -> 12).
  return std::to_string(static_cast<int>(std::nearbyint(clamped))) + "%";
}

std::string reset_day_text(int64_t resets_at) {
  const std::time_t t = static_cast<std::time_t>(resets_at);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return "--";
  char out[16];
  if (std::strftime(out, sizeof out, "%m/%d", &local) == 0) return "--";
  return out;
}

}  // namespace

TrayQuotaTexts format_tray_quota_texts(const std::optional<records::UsageSnapshot>& snapshot) {
  std::string percent = "--%";
  std::string day = "--";
  if (snapshot && snapshot->primary) {
    percent = percent_text(snapshot->primary->remaining_percent);
    day = reset_day_text(snapshot->primary->resets_at);
  }
  return {text::format("额度剩余：{}", {percent}), text::format("重置日期：{}", {day})};
}

std::vector<TrayMenuEntry> tray_menu_entries(
    const std::optional<records::UsageSnapshot>& snapshot) {
  TrayQuotaTexts quota = format_tray_quota_texts(snapshot);
  return {
      {std::string(kTrayUsageRemaining), std::move(quota.remaining), false},
      {std::string(kTrayUsageReset), std::move(quota.reset), false},
      {std::string(kTrayLedger), "总账", true},
      {std::string(kTraySettings), "设置", true},
      {"", "", false, true},
      {std::string(kTrayQuit), "退出", true},
  };
}

void handle_tray_menu_event(shell::Desktop& desktop, std::string_view id) {
  if (id == kTrayLedger) {
    desktop.emit(kOpenLedgerEvent, "null");
  } else if (id == kTraySettings) {
    desktop.emit(kOpenSettingsEvent, "null");
  } else if (id == kTrayQuit) {
    desktop.exit(0);
  }
}

Result<TrayQuotaItems> build_tray(shell::Desktop& desktop,
                                  const std::optional<records::UsageSnapshot>& snapshot,
                                  const TrayBuilder& build) {
  ZV_ASSIGN_OR_RETURN(std::shared_ptr<TrayMenu> menu,
                      build(tray_menu_entries(snapshot),
                            [&desktop](std::string id) { handle_tray_menu_event(desktop, id); }));
  return TrayQuotaItems{TrayItem(menu, std::string(kTrayUsageRemaining)),
                        TrayItem(menu, std::string(kTrayUsageReset))};
}

Status HeadlessTrayMenu::set_text(std::string_view id, std::string_view text) {
  std::lock_guard<std::mutex> lock(mu_);
  for (TrayMenuEntry& entry : entries_) {
    if (!entry.separator && entry.id == id) {
      entry.text = std::string(text);
      return {};
    }
  }
  return make_error("no tray menu item \"" + std::string(id) + "\"");
}

std::vector<TrayMenuEntry> HeadlessTrayMenu::entries() const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_;
}

TrayBuilder headless_tray_builder(
    std::function<void(std::shared_ptr<HeadlessTrayMenu>, std::function<void(std::string)>)>
        built) {
  return [built = std::move(built)](
             const std::vector<TrayMenuEntry>& entries,
             std::function<void(std::string)> on_choose) -> Result<std::shared_ptr<TrayMenu>> {
    auto menu = std::make_shared<HeadlessTrayMenu>(entries);
    if (built) built(menu, std::move(on_choose));
    return std::shared_ptr<TrayMenu>(menu);
  };
}

}  // namespace zorvane::app
