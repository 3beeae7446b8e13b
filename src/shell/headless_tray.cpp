/*
 * Keeps a HeadlessTray's options under one mutex. The setters and activate() look an item up by id
 * through find(), which needs that mutex held, and snapshot() copies the whole options out.
 * activate() reads the callback under the lock and calls it only after releasing it. factory()
 * wraps construction in a TrayFactory that can also hand the newest tray back to the caller.
 */
#include "shell/headless_tray.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

namespace zorvane::shell {

HeadlessTray::HeadlessTray(TrayOptions options) : options_(std::move(options)) {}

TrayItem* HeadlessTray::find(std::string_view id) {
  // Separators are skipped, so an id never matches one even when both ids are empty; the returned
  // pointer is only good while mu_ stays held.
  auto it = std::find_if(options_.items.begin(), options_.items.end(),
                         [&](const TrayItem& item) { return !item.separator && item.id == id; });
  return it == options_.items.end() ? nullptr : &*it;
}

Status HeadlessTray::set_item_text(std::string_view id, std::string_view text) {
  std::lock_guard lock(mu_);
  TrayItem* item = find(id);
  if (item == nullptr) return unknown_tray_item(id);
  item->text = std::string(text);
  return {};
}

Status HeadlessTray::set_item_enabled(std::string_view id, bool enabled) {
  std::lock_guard lock(mu_);
  TrayItem* item = find(id);
  if (item == nullptr) return unknown_tray_item(id);
  item->enabled = enabled;
  return {};
}

TrayOptions HeadlessTray::snapshot() const {
  std::lock_guard lock(mu_);
  return options_;
}

bool HeadlessTray::activate(std::string_view id) {
  std::function<void(std::string_view)> callback;
  {
    std::lock_guard lock(mu_);
    TrayItem* item = find(id);
    if (item == nullptr || !item->enabled || !options_.on_activate) return false;
    callback = options_.on_activate;
  }
  // Outside the lock: the callback may change the tray.
  callback(id);
  return true;
}

TrayFactory HeadlessTray::factory(std::shared_ptr<HeadlessTray>* last) {
  return [last](TrayOptions options) -> Result<std::shared_ptr<Tray>> {
    auto tray = std::make_shared<HeadlessTray>(std::move(options));
    if (last != nullptr) *last = tray;
    return std::shared_ptr<Tray>(tray);
  };
}

}  // namespace zorvane::shell
