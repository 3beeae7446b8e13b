#include "app/desktop_layer_keeper.h"

#include "app/app_windows.h"
#include "platform/x11/keeper_pace.h"

namespace zorvane::app {

namespace {

// Between changes, whether `main` is still the window watched is looked at this often (in
// keeper periods).
constexpr unsigned kIdlePeriods = 8;

}  // namespace

DesktopLayerStep desktop_layer_step(bool on_desktop, bool iconified, bool desktop_foreground,
                                    bool bottom) {
  DesktopLayerStep step;
  step.restore = iconified;
  if (desktop_foreground && bottom) {
    step.lift = !on_desktop;
    step.on_desktop_after = true;
  } else {
    // Switching the layer to "top" while lifted leaves the keep-above as it is.
    step.drop = on_desktop && bottom;
    step.on_desktop_after = false;
  }
  return step;
}

void run_desktop_widget_keeper(shell::Desktop& desktop, const WindowLayerFlag& flag,
                               platform::x11::DesktopSessionOpener open_session,
                               std::stop_token stop) {
  std::unique_ptr<platform::x11::DesktopSession> session = open_session ? open_session() : nullptr;
  platform::x11::KeeperPace pace(stop, kIdlePeriods);
  flag.wake_on_change(pace.wake_fd());
  // The window whose changes the session tells of; between changes a pass only looks whether
  // `main` is still that window.
  std::weak_ptr<shell::Window> watched;
  bool watching = false;
  bool on_desktop = false;
  while (std::optional<platform::x11::KeeperPace::Pass> why = pace.next(session.get(), watching)) {
    std::shared_ptr<shell::Window> main = desktop.get_window(kMainWindowLabel);
    if (main == nullptr) {
      on_desktop = false;
      watching = false;
      continue;
    }
    const bool same_window = watching && main == watched.lock();
    if (*why == platform::x11::KeeperPace::Pass::kIdle && same_window) continue;
    Result<uint64_t> handle = main->native_handle();
    if (!handle.ok()) continue;
    if (!same_window && session != nullptr) {
      watched = main;
      watching = session->watch(*handle);
    }
    Result<bool> minimized = main->is_minimized();
    const bool foreground = session != nullptr && session->desktop_is_foreground();
    const DesktopLayerStep step =
        desktop_layer_step(on_desktop, minimized.ok() && *minimized, foreground, flag.bottom());
    if (step.restore) (void)main->unminimize();
    if (step.lift) {
      (void)main->show();
      (void)main->set_always_on_top(true);
    }
    if (step.drop) (void)main->set_always_on_top(false);
    // A window manager whose "show desktop" hides every window (openbox) hid main as well:
    // bring it back over the desktop, still without the focus.
    if (step.on_desktop_after && session != nullptr) {
      std::optional<platform::x11::ManagedState> state = session->managed_state(*handle);
      if (state && !state->mapped && !state->iconified) (void)main->show_without_focus();
    }
    on_desktop = step.on_desktop_after;
  }
  flag.wake_on_change(-1);
}

}  // namespace zorvane::app
