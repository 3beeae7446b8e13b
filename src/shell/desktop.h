// The core's door to the desktop: events to every page, windows by label, the UI thread, exit.
//
// The GTK/WebKitGTK shell (shell/gtk/) implements it for the real program; HeadlessDesktop
// implements it for tests and the headless driver. The core never includes GTK.
// Thread-safe: every member of Desktop and Window may be called from any thread;
// implementations hop to their UI thread themselves and wait for the answer. A window call
// made on the UI thread itself runs at once.
#ifndef ZORVANE_SHELL_DESKTOP_H_
#define ZORVANE_SHELL_DESKTOP_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/event_sink.h"
#include "shell/geometry.h"
#include "util/product_info.h"
#include "util/result.h"

namespace zorvane::shell {

// How the window manager is asked to treat a window (its _NET_WM_WINDOW_TYPE).
enum class WindowType { kNormal, kUtility, kDock };

// Where a window may be moved to: x within [min_x, max_x], y always fixed_y (physical).
struct MoveLimits {
  int32_t min_x = 0;
  int32_t max_x = 0;
  int32_t fixed_y = 0;
  bool operator==(const MoveLimits&) const = default;
};

// How a window is built. Sizes are logical pixels (inner size); `x`/`y` physical.
struct WindowOptions {
  std::string label;
  std::string url = "index.html";  // a page of the embedded assets, optionally with a query
  std::string title = std::string(product::kName);
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<int32_t> x;
  std::optional<int32_t> y;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  // The window manager's close request (and close()) leaves the window as it is.
  bool keep_on_close_request = false;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;  // window and page background
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool visible = true;
  bool focused = true;
  bool focusable = true;
  // The page runs in a web process of its own, which ends with the window, instead of the one the
  // other windows share: a process keeps what a closed page took until it ends.
  bool own_web_process = false;
  WindowType type = WindowType::kNormal;
};

// One window of the desktop, found by its label. Every call fails with window_gone_error() once
// the window is gone.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  virtual Status minimize() = 0;
  virtual Status unminimize() = 0;
  virtual Status center() = 0;
  // Destroys the window at once; its page gets no close request.
  virtual Status destroy() = 0;
  // Asks the window to close, as the window manager's close button does: a page that listens
  // to the close request may cancel it.
  virtual Status close() = 0;

  // Inner size in logical pixels.
  virtual Status set_size(LogicalSize size) = 0;
  // Inner size in physical pixels.
  virtual Status set_inner_size_physical(PhysicalSize size) = 0;
  // Outer top-left corner in physical pixels.
  virtual Status set_position(PhysicalPosition position) = 0;
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_always_on_bottom(bool on) = 0;
  // Starts a window drag with the pointer (after a left press on the page).
  virtual Status start_dragging() = 0;
  virtual Status toggle_maximize() = 0;

  virtual Result<PhysicalSize> inner_size() = 0;
  virtual Result<PhysicalSize> outer_size() = 0;
  virtual Result<PhysicalPosition> inner_position() = 0;
  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<double> scale_factor() = 0;
  // The monitor the window is on; none when it cannot be told.
  virtual Result<std::optional<MonitorInfo>> current_monitor() = 0;
  virtual Result<std::optional<MonitorInfo>> primary_monitor() = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_minimized() = 0;
  // The X11 window id (0 before the window is realised).
  virtual Result<uint64_t> native_handle() = 0;

  // From now on every move keeps to `limits`: the shell's own drag (start_dragging) moves the
  // window along x only, and a move the window manager makes is corrected once reported. None
  // lifts the limits. The default refuses.
  virtual Status set_move_limits(std::optional<MoveLimits> limits);
  // From now on the window stays shown: an iconify is undone and an unmap that is not a
  // destroy shows it again, both without activating it. The default refuses.
  virtual Status keep_shown();
  // Shows the window again where the window manager hid it (its "show desktop" hides every
  // window), without giving it the focus. The default refuses.
  virtual Status show_without_focus();
};

// The shell's text for a call on a window that is gone.
Error window_gone_error(std::string_view label);

// emit() (EventSink) sends an event to every page.
class Desktop : public EventSink {
 public:
  // The calls below have the defaults of a desktop without windows, so a fake that records
  // events only needs emit().

  // The window labelled `label`, or null.
  virtual std::shared_ptr<Window> get_window(std::string_view label);
  // Builds a window. Fails when the label is taken or the toolkit refuses.
  virtual Result<std::shared_ptr<Window>> create_window(const WindowOptions& options);
  virtual std::vector<std::string> window_labels();

  // Runs `task` on the UI thread, later (never inside this call). The default runs it on a
  // detached thread of its own.
  virtual void run_on_ui_thread(std::function<void()> task);
  // Asks the event loop to end the program with `code`; returns at once. The default does
  // nothing.
  virtual void exit(int code);
};

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_DESKTOP_H_
