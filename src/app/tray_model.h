// The tray's model: the six menu items with their texts, the two quota lines and their texts,
// and what choosing an item does (open the ledger or the settings through an event to every
// page, or quit with code 0). The indicator itself is the desktop's (shell/tray.h); the model
// builds it once and re-texts the two quota lines.
//
// Thread-safe: the functions are pure or act through the desktop; a TrayLine may be re-texted
// from any thread (the backend hops to its own thread).
#ifndef ZORVANE_APP_TRAY_MODEL_H_
#define ZORVANE_APP_TRAY_MODEL_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/page_events.h"
#include "records/usage_snapshot.h"
#include "shell/desktop.h"
#include "shell/tray.h"
#include "util/result.h"

namespace zorvane::app {

inline constexpr std::string_view kTrayUsageRemaining = "usage-remaining";
inline constexpr std::string_view kTrayUsageReset = "usage-reset";
inline constexpr std::string_view kTrayLedger = "ledger";
inline constexpr std::string_view kTraySettings = "settings";
inline constexpr std::string_view kTrayQuit = "quit";
inline constexpr std::string_view kTrayTooltip = "Zorvane";

// One item of a built menu, as AppState keeps the two quota lines.
class TrayLine {
 public:
  TrayLine() = default;
  TrayLine(std::shared_ptr<shell::Tray> tray, std::string id)
      : tray_(std::move(tray)), id_(std::move(id)) {}
  const std::string& id() const { return id_; }
  // Fails when the backend refuses; a line of no tray (never built) answers success.
  Status set_text(std::string_view text) const;

 private:
  std::shared_ptr<shell::Tray> tray_;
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

// The six items in menu order, the quota lines (disabled) with the texts for `snapshot`.
std::vector<shell::TrayItem> tray_menu_items(const std::optional<records::UsageSnapshot>& snapshot);

// What choosing `id` does: "ledger" and "settings" emit "open-ledger" / "open-settings"
// (payload null) to every page, "quit" asks the desktop to end with code 0, anything else
// nothing.
void handle_tray_menu_event(shell::Desktop& desktop, std::string_view id);

struct TrayQuotaLines {
  TrayLine remaining;
  TrayLine reset;
};
// Builds the tray (tooltip "Zorvane", the default window icon, the six items) with `build` and
// answers its two quota lines, or the backend's error. `desktop` must outlive the tray.
Result<TrayQuotaLines> build_tray(shell::Desktop& desktop,
                                  const std::optional<records::UsageSnapshot>& snapshot,
                                  const shell::TrayFactory& build);

}  // namespace zorvane::app

#endif  // ZORVANE_APP_TRAY_MODEL_H_
