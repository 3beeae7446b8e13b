// The desktop-layer keeper of the window `main`: every 250 ms it restores the window when it
// is iconified and, while the window layer is "bottom" and the desktop itself is the
// foreground, lifts the window above the others (once, on entering that state) and lets it
// drop back once the desktop leaves the foreground. Over the desktop, a window the window
// manager hid (its "show desktop" hides every window) is shown again without the focus.
//
// The keeper thread reads the window system through its own DesktopSession and asks window
// changes of the desktop (which carries them out on its UI thread). The flag is thread-safe.
#ifndef ZORVANE_MONITOR_DESKTOP_LAYER_KEEPER_H_
#define ZORVANE_MONITOR_DESKTOP_LAYER_KEEPER_H_

#include <atomic>
#include <stop_token>

#include "platform/x11/desktop_session.h"
#include "records/settings.h"
#include "shell/desktop.h"

namespace zorvane::monitor {

// Set while `windowLayer` is "bottom"; written at start-up and by every settings save.
class WindowLayerFlag {
 public:
  void set_from(const records::AppSettings& settings) {
    bottom_.store(settings.window_layer == "bottom");
  }
  void set(bool bottom) { bottom_.store(bottom); }
  bool bottom() const { return bottom_.load(); }

 private:
  std::atomic<bool> bottom_{false};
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

}  // namespace zorvane::monitor

#endif  // ZORVANE_MONITOR_DESKTOP_LAYER_KEEPER_H_
