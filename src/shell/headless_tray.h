// The tray of the headless desktop: it only records its items as they are now and offers a way
// to choose one, as a click would. Tests and the headless driver use it; the real program
// builds shell/gtk/tray_indicator.h instead.
//
// Thread-safe: every member may be called from any thread. The activation callback runs on the
// thread that calls activate().
#ifndef ZORVANE_SHELL_HEADLESS_TRAY_H_
#define ZORVANE_SHELL_HEADLESS_TRAY_H_

#include <memory>
#include <mutex>
#include <string_view>

#include "shell/tray.h"
#include "util/result.h"

namespace zorvane::shell {

class HeadlessTray : public Tray {
 public:
  explicit HeadlessTray(TrayOptions options);

  Status set_item_text(std::string_view id, std::string_view text) override;
  Status set_item_enabled(std::string_view id, bool enabled) override;

  // A copy of the options with the items as they are now.
  TrayOptions snapshot() const;
  // Chooses the item as a click would: calls the callback when the item exists and is enabled;
  // answers whether it was called.
  bool activate(std::string_view id);

  // A factory that builds HeadlessTrays and keeps the last one built in `*last` (when not null).
  // REQUIRES: `last` outlives the factory.
  static TrayFactory factory(std::shared_ptr<HeadlessTray>* last = nullptr);

 private:
  TrayItem* find(std::string_view id);  // REQUIRES: mu_ held

  mutable std::mutex mu_;
  TrayOptions options_;  // guarded by mu_
};

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_HEADLESS_TRAY_H_
