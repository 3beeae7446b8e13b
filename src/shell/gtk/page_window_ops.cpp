// The Window operations of a page window, each run on the UI thread.
#include <gdk/gdkx.h>
// Xlib names a type Status, which is ours.
#undef Status

#include <algorithm>
#include <tuple>

#include "shell/gtk/page_window.h"

namespace zorvane::shell::gtk {

namespace {

// The monitor that holds most of `place` (logical), else the one nearest its centre.
GdkMonitor* monitor_under(GdkDisplay* display, const GdkRectangle& place) {
  // The monitor whose geometry overlaps `place` the most wins. A tie keeps the earlier monitor,
  // since only a strictly larger area replaces the best. Example: an 800x600 window lying 300
  // pixels on one monitor and 500 on the next picks the second, because 500*600 > 300*600. The
  // product is taken in 64 bits.
  GdkMonitor* best = nullptr;
  int64_t best_area = 0;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry, common;
    gdk_monitor_get_geometry(monitor, &geometry);
    if (!gdk_rectangle_intersect(&geometry, &place, &common)) continue;
    const int64_t area = static_cast<int64_t>(common.width) * common.height;
    if (area > best_area) {
      best = monitor;
      best_area = area;
    }
  }
  // With no overlap at all, as when the place lies off every monitor or is empty, GDK's monitor at
  // or near the centre point is used.
  if (best != nullptr) return best;
  return gdk_display_get_monitor_at_point(display, place.x + place.width / 2,
                                          place.y + place.height / 2);
}

}  // namespace

Error PageWindow::gone() const { return window_gone_error(label_); }

// The scale is held at 1 or more, so the divisions in set_inner_size_physical and set_position
// never divide by zero.
int PageWindow::scale() const { return std::max(1, gtk_widget_get_scale_factor(window_)); }

// `keep` holds the window alive until the UI-thread work returns. The lambda captures by reference
// because the call waits for it. Every operation built on run fails with gone() once window_ is
// null, before `fn` touches any widget.
Status PageWindow::run(const std::function<Status()>& fn) {
  auto keep = shared_from_this();
  return on_ui_thread_status(core_, [&]() -> Status {
    if (!alive()) return gone();
    return fn();
  });
}

// Same as run, for calls that answer a value.
template <typename T>
Result<T> PageWindow::query(const std::function<Result<T>()>& fn) {
  auto keep = shared_from_this();
  return on_ui_thread<T>(core_, [&]() -> Result<T> {
    if (!alive()) return gone();
    return fn();
  });
}

Status PageWindow::show() {
  return run([&] {
    gtk_widget_show(window_);
    return Status();
  });
}

Status PageWindow::hide() {
  return run([&] {
    gtk_widget_hide(window_);
    return Status();
  });
}

Status PageWindow::set_focus() {
  return run([&] {
    gtk_window_present(GTK_WINDOW(window_));
    return Status();
  });
}

Status PageWindow::minimize() {
  return run([&] {
    gtk_window_iconify(GTK_WINDOW(window_));
    return Status();
  });
}

Status PageWindow::unminimize() {
  return run([&] {
    gtk_window_deiconify(GTK_WINDOW(window_));
    return Status();
  });
}

Status PageWindow::center() {
  return run([&]() -> Status {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkWindow* gdk = gtk_widget_get_window(window_);
    // Uses the monitor that holds the realized window, else the primary monitor, else the first
    // one.
    GdkMonitor* monitor = gdk != nullptr ? gdk_display_get_monitor_at_window(display, gdk)
                                         : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return make_error("no monitor to centre the window on");
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    // GTK reports the old size until a configure event arrives, so a pending size takes its place.
    // Example: after set_size to 1000x700 on a 1920x1080 work area at (0,0), the window moves to
    // (460, 190).
    if (pending_size_) std::tie(w, h) = *pending_size_;
    gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - w) / 2,
                    area.y + (area.height - h) / 2);
    return Status();
  });
}

Status PageWindow::destroy() {
  return run([&] {
    destroy_now();
    return Status();
  });
}

void PageWindow::destroy_now() {
  // A window that is already destroyed makes this a no-op, so repeated destroy calls do nothing.
  if (window_ == nullptr) return;
  // Destroying unmaps the window: the guard must not show it again.
  if (guard_ != nullptr) guard_->detach();
  gtk_widget_destroy(window_);
}

Status PageWindow::close() {
  return run([&] {
    gtk_window_close(GTK_WINDOW(window_));
    return Status();
  });
}

Status PageWindow::set_size(LogicalSize size) {
  // The negated comparisons also reject NaN, which a plain `<= 0` test would let through.
  if (!(size.width > 0) || !(size.height > 0)) {
    return make_error("a window size must be positive");
  }
  return run([&] {
    apply_size(size.width, size.height);
    return Status();
  });
}

Status PageWindow::set_inner_size_physical(PhysicalSize size) {
  if (size.width <= 0 || size.height <= 0) return make_error("a window size must be positive");
  return run([&] {
    const int s = scale();
    // Physical pixels become logical ones by dividing by the integer scale: 1921x1080 at scale 2
    // is passed on as 960.5x540.
    apply_size(static_cast<double>(size.width) / s, static_cast<double>(size.height) / s);
    return Status();
  });
}

Status PageWindow::set_position(PhysicalPosition position) {
  return run([&] {
    const int s = scale();
    // The guard's clamp works on the physical position before it becomes logical. Integer division
    // truncates, so at scale 2 a clamped x of 101 moves to logical 50.
    const PhysicalPosition to = guard_->clamp(position);
    gtk_window_move(GTK_WINDOW(window_), to.x / s, to.y / s);
    return Status();
  });
}

Status PageWindow::set_move_limits(std::optional<MoveLimits> limits) {
  return run([&] {
    guard_->set_limits(limits);
    return Status();
  });
}

Status PageWindow::keep_shown() {
  return run([&] {
    guard_->keep_shown();
    return Status();
  });
}

Status PageWindow::show_without_focus() {
  return run([&] {
    guard_->show_without_focus(options_.focusable);
    return Status();
  });
}

Status PageWindow::set_always_on_top(bool on) {
  return run([&] {
    // Turning the hint on first clears keep-below, so the two hints never both hold. Turning it
    // off leaves keep-below as it is.
    if (on) gtk_window_set_keep_below(GTK_WINDOW(window_), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window_), on);
    // Asked again while already above, the request also lifts the window over what came
    // above it within the same layer (a panel, say).
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (on && gdk != nullptr && gtk_widget_get_mapped(window_)) gdk_window_raise(gdk);
    return Status();
  });
}

Status PageWindow::set_always_on_bottom(bool on) {
  return run([&] {
    // Mirrors set_always_on_top without the raise step: turning it on clears keep-above first.
    if (on) gtk_window_set_keep_above(GTK_WINDOW(window_), FALSE);
    gtk_window_set_keep_below(GTK_WINDOW(window_), on);
    return Status();
  });
}

Status PageWindow::start_dragging() {
  return run([&]() -> Status {
    // Uses the last button press that WindowEvents recorded, and only the left button (1) may
    // start a drag. With move limits the guard drives the drag itself from the press's root x and
    // time. Otherwise GTK hands the move to the window manager.
    const Press& press = events_.last_press();
    if (press.button != 1) return make_error("no left press to drag the window with");
    if (guard_->limited()) {
      if (!guard_->begin_drag(press.x_root, press.time)) {
        return make_error("the pointer cannot be grabbed to drag the window");
      }
      return Status();
    }
    gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press.button),
                               static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                               press.time);
    return Status();
  });
}

Status PageWindow::toggle_maximize() {
  return run([&]() -> Status {
    // A window that is not both maximizable and resizable ignores the toggle and still reports
    // success.
    if (!options_.maximizable || !options_.resizable) return Status();
    if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
      gtk_window_unmaximize(GTK_WINDOW(window_));
    } else {
      gtk_window_maximize(GTK_WINDOW(window_));
    }
    return Status();
  });
}

Result<PhysicalSize> PageWindow::inner_size() {
  return query<PhysicalSize>([&]() -> Result<PhysicalSize> {
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    // The logical client size is scaled up: 800x600 at scale 2 answers 1600x1200.
    return PhysicalSize{w * scale(), h * scale()};
  });
}

Result<PhysicalSize> PageWindow::outer_size() {
  return query<PhysicalSize>([&]() -> Result<PhysicalSize> {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    const int s = scale();
    // Only a mapped window has frame extents that include the decorations. Before that, the outer
    // size equals the client size.
    if (gdk != nullptr && gtk_widget_get_mapped(window_)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      return PhysicalSize{frame.width * s, frame.height * s};
    }
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    return PhysicalSize{w * s, h * s};
  });
}

Result<PhysicalPosition> PageWindow::inner_position() {
  return query<PhysicalPosition>([&]() -> Result<PhysicalPosition> {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    const int s = scale();
    // Once realized, the client area's origin comes from the GdkWindow. Before that, GTK's own
    // window position stands in.
    if (gdk != nullptr) {
      int x = 0, y = 0;
      gdk_window_get_origin(gdk, &x, &y);
      return PhysicalPosition{x * s, y * s};
    }
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    return PhysicalPosition{x * s, y * s};
  });
}

Result<PhysicalPosition> PageWindow::outer_position() {
  return query<PhysicalPosition>([&]() -> Result<PhysicalPosition> {
    int x = 0, y = 0;
    // Unlike inner_position, this never asks the GdkWindow for the client origin. It scales GTK's
    // window position.
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    const int s = scale();
    return PhysicalPosition{x * s, y * s};
  });
}

Result<double> PageWindow::scale_factor() {
  return query<double>([&]() -> Result<double> { return static_cast<double>(scale()); });
}

std::optional<MonitorInfo> PageWindow::monitor_info(GdkMonitor* monitor) const {
  // A null monitor answers nullopt, and a monitor without a model gets an empty name. The
  // rectangles use the monitor's own scale, not the window's: a 1920x1080 logical monitor at scale
  // 2 reports bounds of 3840x2160.
  if (monitor == nullptr) return std::nullopt;
  MonitorInfo info;
  const char* model = gdk_monitor_get_model(monitor);
  info.name = model != nullptr ? model : "";
  const int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
  info.scale_factor = s;
  GdkRectangle g, a;
  gdk_monitor_get_geometry(monitor, &g);
  gdk_monitor_get_workarea(monitor, &a);
  info.bounds = {{g.x * s, g.y * s}, {g.width * s, g.height * s}};
  info.work_area = {{a.x * s, a.y * s}, {a.width * s, a.height * s}};
  return info;
}

Result<std::optional<MonitorInfo>> PageWindow::current_monitor() {
  return query<std::optional<MonitorInfo>>([&]() -> Result<std::optional<MonitorInfo>> {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    // A window that is not realized yet reports no monitor rather than an error.
    if (gdk == nullptr) return std::optional<MonitorInfo>();
    GdkDisplay* display = gtk_widget_get_display(window_);
    if (gtk_widget_get_mapped(window_)) {
      return monitor_info(gdk_display_get_monitor_at_window(display, gdk));
    }
    // Not shown yet, a move asked for may still be GTK's own request that the X server has not
    // seen: the window's monitor is the one of the place it will be shown at.
    GdkRectangle place;
    // Position and size are both logical, like the monitor geometry that monitor_under compares
    // them against.
    gtk_window_get_position(GTK_WINDOW(window_), &place.x, &place.y);
    gtk_window_get_size(GTK_WINDOW(window_), &place.width, &place.height);
    return monitor_info(monitor_under(display, place));
  });
}

Result<std::optional<MonitorInfo>> PageWindow::primary_monitor() {
  return query<std::optional<MonitorInfo>>([&]() -> Result<std::optional<MonitorInfo>> {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    // Without a primary output (a bare X server) the first monitor stands in.
    if (m == nullptr && gdk_display_get_n_monitors(display) > 0) {
      m = gdk_display_get_monitor(display, 0);
    }
    return monitor_info(m);
  });
}

Result<bool> PageWindow::is_visible() {
  // Reflects show and hide only, so a minimized window still counts as visible.
  return query<bool>([&]() -> Result<bool> { return gtk_widget_get_visible(window_) != 0; });
}

Result<bool> PageWindow::is_minimized() {
  return query<bool>([&]() -> Result<bool> {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    // A window that is not realized is never minimized. Otherwise the iconified bit of GDK's
    // window state decides.
    return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

Result<uint64_t> PageWindow::native_handle() {
  return query<uint64_t>([&]() -> Result<uint64_t> {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    // 0 means no handle: the window is not realized, or it is not an X11 window (under Wayland,
    // for example). Otherwise the X window id is answered.
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return uint64_t{0};
    return static_cast<uint64_t>(gdk_x11_window_get_xid(gdk));
  });
}

}  // namespace zorvane::shell::gtk
