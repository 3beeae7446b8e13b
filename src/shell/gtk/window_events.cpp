/*
 * Connects a page window's GTK signals to its page. attach() hooks four handlers with this object
 * as their user data, and detach() removes them by that same data, so detach() has to run before
 * the object goes while the widgets still live. A close request is either kept or handed to the
 * page's listeners. Moves reach those listeners in physical pixels once the window has a known
 * position, the window manager's functions follow the options, and single presses on the view are
 * recorded.
 */
#include "shell/gtk/window_events.h"

#include <algorithm>
#include <vector>

namespace zorvane::shell::gtk {

void WindowEvents::attach(GtkWidget* window, GtkWidget* view) {
  window_ = window;
  view_ = view;
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "realize", G_CALLBACK(on_realize), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
}

void WindowEvents::detach() {
  if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
  if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
  window_ = nullptr;
  view_ = nullptr;
}

gboolean WindowEvents::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WindowEvents*>(data);
  if (self->options_.keep_on_close_request) return TRUE;
  // A page that listens to the close request decides; the window stays until it does.
  std::vector<uint32_t> ids =
      self->core_.events().window_listeners(self->options_.label, kCloseRequestedEvent);
  // With no listener, returning FALSE lets GTK's default handling carry on with the close.
  if (ids.empty()) return FALSE;
  self->page_.deliver(std::string(kCloseRequestedEvent), ids, "null");
  return TRUE;
}

gboolean WindowEvents::on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<WindowEvents*>(data);
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  // The scale is at least 1, so a zero factor cannot collapse every position; logical (100, 50) at
  // scale 2 becomes physical (200, 100).
  const int s = std::max(1, gtk_widget_get_scale_factor(widget));
  PhysicalPosition now{x * s, y * s};
  if (self->last_position_ != now) {
    const bool first = !self->last_position_.has_value();
    self->last_position_ = now;
    std::vector<uint32_t> ids =
        self->core_.events().window_listeners(self->options_.label, kMovedEvent);
    // The first configure only records where the window starts, so listeners hear of later moves
    // but never of the initial placement.
    if (!first && !ids.empty()) self->page_.deliver(std::string(kMovedEvent), ids, to_json(now));
  }
  return FALSE;
}

void WindowEvents::on_realize(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<WindowEvents*>(data);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk == nullptr) return;
  const WindowOptions& o = self->options_;
  int functions = GDK_FUNC_MOVE;
  if (o.resizable) functions |= GDK_FUNC_RESIZE;
  if (o.minimizable) functions |= GDK_FUNC_MINIMIZE;
  // Maximize is offered only to a window that is also resizable.
  if (o.maximizable && o.resizable) functions |= GDK_FUNC_MAXIMIZE;
  if (o.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

gboolean WindowEvents::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WindowEvents*>(data);
  // Double and triple press events also arrive here, but only plain single presses replace the
  // recorded one.
  if (event->type == GDK_BUTTON_PRESS) {
    self->press_ = {event->button, event->x_root, event->y_root, event->time};
  }
  return FALSE;
}

}  // namespace zorvane::shell::gtk
