// What the program reads of the window system around its windows: the panels (dock windows)
// the taskbar strip sits on, the state the window manager keeps for one of our windows, and
// whether the desktop itself is in the foreground.
//
// A DesktopSession is one connection to the window system, private to the thread that opened
// it (one owning thread): keepers open their own, so nothing here shares the toolkit's
// connection. Readers only: nothing here moves, maps or restacks a window. This header pulls
// in no X headers; open_x11_session (platform/x11/x11_session.h) gives the real one.
#ifndef ZORVANE_PLATFORM_X11_DESKTOP_SESSION_H_
#define ZORVANE_PLATFORM_X11_DESKTOP_SESSION_H_

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvane::platform::x11 {

// A rectangle in root-window pixels; right and bottom are exclusive.
struct ScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  bool overlaps(const ScreenRect& other) const {
    return left < other.right && right > other.left && top < other.bottom && bottom > other.top;
  }
  bool operator==(const ScreenRect&) const = default;
};

// A mapped top-level window of type _NET_WM_WINDOW_TYPE_DOCK, its frame included.
struct DockWindow {
  uint64_t id = 0;
  ScreenRect frame;
  bool operator==(const DockWindow&) const = default;
};

// What the window manager says of one of our windows.
struct ManagedState {
  bool mapped = false;     // viewable on the screen
  bool iconified = false;  // WM_STATE Iconic, or _NET_WM_STATE_HIDDEN
  bool above = false;      // _NET_WM_STATE_ABOVE
  ScreenRect frame;        // root coordinates, frame extents included
};

// What the taskbar strip's keeper looks at on each pass.
struct KeptWindow {
  ManagedState state;
  std::vector<DockWindow> docks_above;  // as docks_above; only read while state.above
};

class DesktopSession {
 public:
  virtual ~DesktopSession() = default;

  // Every mapped top-level dock window, in stacking order from the bottom (from
  // _NET_CLIENT_LIST_STACKING when a window manager keeps one, else the root's children),
  // except that the docks on the primary monitor come first.
  virtual std::vector<DockWindow> dock_windows() = 0;
  // The mapped dock windows stacked above `window`, nearest first, at most `limit` of the
  // windows above it looked at. Empty when `window` is not found.
  virtual std::vector<DockWindow> docks_above(uint64_t window, size_t limit) = 0;
  // None when `window` does not exist (any more).
  virtual std::optional<ManagedState> managed_state(uint64_t window) = 0;
  // managed_state, and while the window is kept above, docks_above with `limit`; none when
  // `window` does not exist. The real session reads it all in two or three round trips to the
  // X server, which matters four times a second.
  virtual std::optional<KeptWindow> kept_window(uint64_t window, size_t limit) {
    std::optional<ManagedState> state = managed_state(window);
    if (!state) return std::nullopt;
    KeptWindow kept{*state, {}};
    if (state->above) kept.docks_above = docks_above(window, limit);
    return kept;
  }
  // The desktop is the foreground: _NET_ACTIVE_WINDOW is a window of type
  // _NET_WM_WINDOW_TYPE_DESKTOP, or no window is active while _NET_SHOWING_DESKTOP is 1.
  virtual bool desktop_is_foreground() = 0;
  // _NET_ACTIVE_WINDOW, or none.
  virtual std::optional<uint64_t> active_window() = 0;

  // Asks to be told by wait_for_change of what may change an answer about `window` (its map
  // state, its frame, its properties), besides the screen's own changes (the root's properties,
  // top-level windows mapped, moved, resized or restacked). False when this session tells of no
  // changes: its callers must ask again to learn of one.
  virtual bool watch(uint64_t /*window*/) { return false; }
  // Waits until a change told of arrives (true; every change waiting is taken), `timeout`
  // passes or `wake_fd` is readable (false). A session that tells of no changes only waits.
  virtual bool wait_for_change(std::chrono::milliseconds timeout, int wake_fd) {
    pollfd wake{wake_fd, POLLIN, 0};
    (void)poll(&wake, 1, static_cast<int>(timeout.count()));
    return false;
  }
};

// Opens a session for the calling thread; null when the window system cannot be reached.
using DesktopSessionOpener = std::function<std::unique_ptr<DesktopSession>()>;

}  // namespace zorvane::platform::x11

#endif  // ZORVANE_PLATFORM_X11_DESKTOP_SESSION_H_
