// The tray's model: the six menu entries with their texts, the two quota lines and their
// texts, and what choosing an entry does (open the ledger or the settings through an event to
// every page, or quit with code 0). The indicator itself is a TrayBackend of the desktop; the
// model only builds it and re-texts the quota lines.
//
// Thread-safe: the functions are pure or act through the desktop; a TrayItem may be re-texted
// from any thread (the backend hops to its own thread).
#ifndef ZORVANE_APP_TRAY_MODEL_H_
#define ZORVANE_APP_TRAY_MODEL_H_

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/usage_snapshot.h"
#include "shell/desktop.h"
#include "util/result.h"

namespace zorvane::app {

inline constexpr std::string_view kTrayUsageRemaining = "usage-remaining";
inline constexpr std::string_view kTrayUsageReset = "usage-reset";
inline constexpr std::string_view kTrayLedger = "ledger";
inline constexpr std::string_view kTraySettings = "settings";
inline constexpr std::string_view kTrayQuit = "quit";
inline constexpr std::string_view kOpenLedgerEvent = "open-ledger";
inline constexpr std::string_view kOpenSettingsEvent = "open-settings";
inline constexpr std::string_view kTrayTooltip = "Zorvane";

// One menu entry; a separator has no id and no text.
struct TrayMenuEntry {
  std::string id;
  std::string text;
  bool enabled = true;
  bool separator = false;
  bool operator==(const TrayMenuEntry&) const = default;
};

// The indicator as the desktop builds it: entries re-texted by id. Thread-safe.
class TrayMenu {
 public:
  virtual ~TrayMenu() = default;
  virtual Status set_text(std::string_view id, std::string_view text) = 0;
};

// Builds the indicator (tooltip, image, menu) and calls `on_choose(id)` for each chosen entry.
using TrayBuilder = std::function<Result<std::shared_ptr<TrayMenu>>(
    const std::vector<TrayMenuEntry>& entries, std::function<void(std::string id)> on_choose)>;

// One entry of a built menu, as AppState keeps the two quota lines.
class TrayItem {
 public:
  TrayItem() = default;
  TrayItem(std::shared_ptr<TrayMenu> menu, std::string id)
      : menu_(std::move(menu)), id_(std::move(id)) {}
  const std::string& id() const { return id_; }
  // Fails when the backend refuses; an item of no menu (never built) answers success.
  Status set_text(std::string_view text) const;

 private:
  std::shared_ptr<TrayMenu> menu_;
  std::string id_;
};

struct TrayQuotaTexts {
  std::string remaining;  // "额度剩余：{}"
  std::string reset;      // "重置日期：{}"
};

// The two quota lines for `snapshot`: the primary window's remaining share (clamped to 0..100,
// rounded half to even, "%") and its reset day in local time ("%m/%d"); "--%" and "--"
// without a primary window, "--" for a reset time no calendar holds.
TrayQuotaTexts format_tray_quota_texts(const std::optional<records::UsageSnapshot>& snapshot);

// The six entries in menu order, the quota lines with the texts for `snapshot`.
std::vector<TrayMenuEntry> tray_menu_entries(const std::optional<records::UsageSnapshot>& snapshot);

// What choosing `id` does: "ledger" and "settings" emit "open-ledger" / "open-settings"
// (payload null) to every page, "quit" asks the desktop to end with code 0, anything else
// nothing.
void handle_tray_menu_event(shell::Desktop& desktop, std::string_view id);

struct TrayQuotaItems {
  TrayItem remaining;
  TrayItem reset;
};
// Builds the tray with `build` and answers its two quota lines, or the backend's error.
// `desktop` must outlive the tray.
Result<TrayQuotaItems> build_tray(shell::Desktop& desktop,
                                  const std::optional<records::UsageSnapshot>& snapshot,
                                  const TrayBuilder& build);

// A tray without a display: keeps each entry's text (tests, the headless driver).
class HeadlessTrayMenu : public TrayMenu {
 public:
  explicit HeadlessTrayMenu(std::vector<TrayMenuEntry> entries) : entries_(std::move(entries)) {}
  Status set_text(std::string_view id, std::string_view text) override;
  std::vector<TrayMenuEntry> entries() const;

 private:
  mutable std::mutex mu_;
  std::vector<TrayMenuEntry> entries_;  // guarded by mu_
};
// A TrayBuilder making HeadlessTrayMenus; each built menu is also handed to `built` (may be
// null), so a test can read it and choose its entries.
TrayBuilder headless_tray_builder(
    std::function<void(std::shared_ptr<HeadlessTrayMenu>, std::function<void(std::string)>)> built =
        nullptr);

}  // namespace zorvane::app

#endif  // ZORVANE_APP_TRAY_MODEL_H_
