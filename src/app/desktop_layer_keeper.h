// The desktop-layer keeper of the window `main`: within 250 ms it restores the window when it
// is iconified and, while the window layer is "bottom" and the desktop itself is the
// foreground, lifts the window above the others (once, on entering that state) and lets it
// drop back once the desktop leaves the foreground. Over the desktop, a window the window
// manager hid (its "show desktop" hides every window) is shown again without the focus.
//
// The keeper thread reads the window system through its own DesktopSession and asks window
// changes of the desktop (which carries them out on its UI thread). A session that tells of
// changes starts the passes (the window's state, the active window, the desktop shown, a
// change of the flag), so at rest nothing is asked; else a pass runs every 250 ms. The flag is
// thread-safe.
#ifndef ZORVANE_APP_DESKTOP_LAYER_KEEPER_H_
#define ZORVANE_APP_DESKTOP_LAYER_KEEPER_H_

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stop_token>

#include "platform/x11/desktop_session.h"
#include "records/settings.h"
#include "shell/desktop.h"

namespace zorvane::app {

// Set while `windowLayer` is "bottom"; written at start-up and by every settings save.
// A change wakes the keeper waiting on it (wake_on_change), which otherwise learns of changes
// only from the window system.
class WindowLayerFlag {
 public:
  void set_from(const records::AppSettings& settings) { set(settings.window_layer == "bottom"); }
  void set(bool bottom) {
    if (bottom_.exchange(bottom) == bottom) return;
    std::lock_guard lock(mu_);
    if (wake_fd_ >= 0) {
      const uint64_t one = 1;
      (void)!write(wake_fd_, &one, sizeof one);
    }
  }
  bool bottom() const { return bottom_.load(); }
  // Each change writes to the eventfd `fd` from now on (-1: to none). One waiter at a time.
  void wake_on_change(int fd) const {
    std::lock_guard lock(mu_);
    wake_fd_ = fd;
  }

 private:
  std::atomic<bool> bottom_{false};
  mutable std::mutex mu_;
  mutable int wake_fd_ = -1;  // guarded by mu_
};

// What one pass decided, for tests and the loop itself.
struct DesktopLayerStep {
  bool restore = false;  // deiconify `main` (without activating it)
  bool lift = false;     // show without activation, then keep above
  bool drop = false;     // keep above removed
  bool on_desktop_after = false;
};

// One pass's decision from the state kept between passes and what was read this pass.
DesktopLayerStep desktop_layer_step(bool on_desktop, bool iconified, bool desktop_foreground,
                                    bool bottom);

// The thread body. `desktop` and `flag` are borrowed for the thread's life; `open_session`
// is called once on the keeper's thread (no session: the desktop never counts as the
// foreground, and only the restore is done). Returns when `stop` is requested.
void run_desktop_widget_keeper(shell::Desktop& desktop, const WindowLayerFlag& flag,
                               platform::x11::DesktopSessionOpener open_session,
                               std::stop_token stop);

}  // namespace zorvane::app

#endif  // ZORVANE_APP_DESKTOP_LAYER_KEEPER_H_
