#include "shell/gtk/window_guard.h"

#include <gdk/gdkx.h>
// Xlib names a type Status, which is ours.
#undef Status

#include <algorithm>
#include <cmath>

namespace zorvane::shell::gtk {

namespace {

constexpr guint kRestoreDelayMs = 100;
constexpr int kRestoreAttempts = 20;
// Long enough for the window manager's activation and its focus offer to have come and gone.
constexpr guint kFocusRefusedMs = 1000;

// Asks the X server itself: GDK's own idea of the map state may miss an unmap made by
// another client.
bool x_viewable(GdkWindow* gdk) {
  XWindowAttributes attrs;
  if (XGetWindowAttributes(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &attrs) == 0) {
    return false;
  }
  return attrs.map_state == IsViewable;
}

}  // namespace

std::shared_ptr<WindowGuard> WindowGuard::attach(GtkWidget* window, GtkWidget* view) {
  std::shared_ptr<WindowGuard> guard(new WindowGuard(window, view));
  WindowGuard* g = guard.get();
  gtk_widget_add_events(window,
                        GDK_POINTER_MOTION_MASK | GDK_BUTTON_RELEASE_MASK | GDK_STRUCTURE_MASK);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), g);
  g_signal_connect(window, "motion-notify-event", G_CALLBACK(on_motion), g);
  g_signal_connect(window, "button-release-event", G_CALLBACK(on_release), g);
  g_signal_connect(window, "grab-broken-event", G_CALLBACK(on_grab_broken), g);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), g);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), g);
  g_signal_connect(window, "unmap-event", G_CALLBACK(on_unmap), g);
  return guard;
}

WindowGuard::~WindowGuard() { detach(); }

void WindowGuard::detach() {
  if (window_ == nullptr) return;
  if (dragging_) end_drag();
  if (focus_back_timer_ != 0) g_source_remove(focus_back_timer_);
  focus_back_timer_ = 0;
  g_signal_handlers_disconnect_by_data(window_, this);
  window_ = nullptr;
}

int WindowGuard::scale() const {
  return window_ != nullptr ? std::max(1, gtk_widget_get_scale_factor(window_)) : 1;
}

void WindowGuard::set_limits(std::optional<MoveLimits> limits) {
  limits_ = limits;
  correct();
}

PhysicalPosition WindowGuard::clamp(PhysicalPosition wanted) const {
  if (!limits_) return wanted;
  return {std::clamp(wanted.x, limits_->min_x, std::max(limits_->min_x, limits_->max_x)),
          limits_->fixed_y};
}

bool WindowGuard::correct() {
  if (window_ == nullptr || !limits_) return false;
  // Read now, the position would be the window manager's passing one (openbox's frame at
  // 0,0), and moving there would make it stick; the map-event corrects instead.
  if (gtk_widget_get_mapped(window_) && !map_confirmed_) return false;
  const int s = scale();
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  const PhysicalPosition now{x * s, y * s};
  const PhysicalPosition allowed = clamp(now);
  if (allowed == now) return false;
  gtk_window_move(GTK_WINDOW(window_), allowed.x / s, allowed.y / s);
  return true;
}

bool WindowGuard::begin_drag(double press_x, guint32 time) {
  if (window_ == nullptr) return false;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr) return false;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  (void)time;
  if (gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr,
                    nullptr) != GDK_GRAB_SUCCESS) {
    return false;
  }
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  dragging_ = true;
  drag_pointer_x_ = press_x;
  drag_window_x_ = x;
  return true;
}

void WindowGuard::end_drag() {
  dragging_ = false;
  if (window_ == nullptr) return;
  gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(window_)));
}

void WindowGuard::restore_later() {
  if (restore_posted_) return;
  restore_posted_ = true;
  auto* weak = new std::weak_ptr<WindowGuard>(weak_from_this());
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kRestoreDelayMs,
      [](gpointer data) -> gboolean {
        if (auto guard = static_cast<std::weak_ptr<WindowGuard>*>(data)->lock()) {
          guard->restore_posted_ = false;
          if (guard->restore_attempts_ == 0) {
            guard->restore();
          } else {
            guard->check_restored();
          }
        }
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<WindowGuard>*>(data); });
}

void WindowGuard::restore() {
  if (window_ == nullptr || gtk_widget_in_destruction(window_)) return;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr) return;
  // Neither call activates: the window takes no focus and is mapped without it.
  if ((gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0) {
    gtk_window_deiconify(GTK_WINDOW(window_));
  }
  gtk_widget_show(window_);
  if (!x_viewable(gdk)) XMapWindow(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk));
  // A window manager that is still letting go of the window (another client withdrew it)
  // ignores the map: look again until it is back.
  if (++restore_attempts_ < kRestoreAttempts) {
    restore_later();
  } else {
    restore_attempts_ = 0;
  }
}

void WindowGuard::show_without_focus(bool focusable) {
  if (window_ == nullptr) return;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr) return;
  // A window the window manager hid to show the desktop is still mapped as far as the client
  // knows, so mapping it again is ignored; only an activation brings it back. While the window
  // refuses the focus (input hint off, and GDK ignores the focus offer), activating it shows
  // and raises it and leaves the focus where it was.
  focusable_ = focusable;
  gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = GDK_WINDOW_XID(gdk);
  e.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // from a pager: the user's own request, not focus stealing
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(display);
  if (focus_back_timer_ != 0) g_source_remove(focus_back_timer_);
  focus_back_timer_ = g_timeout_add(
      kFocusRefusedMs,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<WindowGuard*>(data);
        self->focus_back_timer_ = 0;
        if (self->window_ != nullptr) {
          gtk_window_set_accept_focus(GTK_WINDOW(self->window_), self->focusable_);
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowGuard::check_restored() {
  GdkWindow* gdk = window_ != nullptr ? gtk_widget_get_window(window_) : nullptr;
  if (gdk != nullptr && x_viewable(gdk) &&
      (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) == 0) {
    restore_attempts_ = 0;
    return;
  }
  restore();
}

gboolean WindowGuard::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  static_cast<WindowGuard*>(data)->correct();
  return FALSE;
}

gboolean WindowGuard::on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<WindowGuard*>(data);
  if (!self->dragging_ || !self->limits_) return FALSE;
  const int s = self->scale();
  const double logical_x = self->drag_window_x_ + (event->x_root - self->drag_pointer_x_);
  const PhysicalPosition wanted{static_cast<int32_t>(std::lround(logical_x * s)), 0};
  const PhysicalPosition to = self->clamp(wanted);
  gtk_window_move(GTK_WINDOW(self->window_), to.x / s, to.y / s);
  return TRUE;
}

gboolean WindowGuard::on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WindowGuard*>(data);
  if (!self->dragging_) return FALSE;
  self->end_drag();
  GdkWindow* target = gtk_widget_get_window(self->view_);
  if (target != nullptr && target != event->window) {
    // The view fills the window, so the coordinates hold for its own window as they are.
    GdkEvent* copy = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    g_object_unref(copy->button.window);
    copy->button.window = GDK_WINDOW(g_object_ref(target));
    gtk_widget_event(self->view_, copy);
    gdk_event_free(copy);
  }
  return TRUE;
}

gboolean WindowGuard::on_grab_broken(GtkWidget*, GdkEventGrabBroken*, gpointer data) {
  static_cast<WindowGuard*>(data)->dragging_ = false;
  return FALSE;
}

gboolean WindowGuard::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<WindowGuard*>(data);
  if (self->keep_shown_ && (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0 &&
      (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0) {
    self->restore_later();
  }
  if (self->refuse_maximize_ && (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0 &&
      (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
    gtk_window_unmaximize(GTK_WINDOW(self->window_));
  }
  return FALSE;
}

gboolean WindowGuard::on_map(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WindowGuard*>(data);
  self->map_confirmed_ = true;
  self->correct();
  return FALSE;
}

gboolean WindowGuard::on_unmap(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WindowGuard*>(data);
  self->map_confirmed_ = false;
  if (self->keep_shown_) self->restore_later();
  return FALSE;
}

}  // namespace zorvane::shell::gtk
