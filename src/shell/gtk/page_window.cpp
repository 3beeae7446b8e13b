/*
 * Builds a page window from its options. It makes the GTK window, then the view with its content
 * manager and drawing switch, then sets size and place, connects signals and loads the page. The
 * order matters: make_view needs window_ for the drawing switch, and follow_window_events needs
 * view_ and drawing_. Surface facts are applied in make_view and again each time the drawing
 * switch calls back. On destroy, every helper is detached, the widget pointers are cleared and the
 * core forgets the label.
 */
#include "shell/gtk/page_window.h"

#include <algorithm>
#include <cmath>

#include "shell/assets.h"
#include "shell/gtk/navigation_guard.h"
#include "shell/gtk/page_view.h"

namespace zorvane::shell::gtk {

namespace {

GdkWindowTypeHint type_hint(WindowType type) {
  switch (type) {
    case WindowType::kUtility:
      return GDK_WINDOW_TYPE_HINT_UTILITY;
    case WindowType::kDock:
      return GDK_WINDOW_TYPE_HINT_DOCK;
    case WindowType::kNormal:
      break;
  }
  return GDK_WINDOW_TYPE_HINT_NORMAL;
}

// The logical size of the rectangle holding every monitor: no window needs to be larger.
std::pair<int, int> screen_extent(GdkDisplay* display) {
  GdkRectangle all = {0, 0, 0, 0};
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle geometry;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &geometry);
    gdk_rectangle_union(&all, &geometry, &all);
  }
  // For example, monitors 1920x1080 at (0,0) and 1280x1024 at (1920,0) give 3200x1080. With no
  // monitors, max gives 1x1.
  return {std::max(1, all.width), std::max(1, all.height)};
}

}  // namespace

Result<std::shared_ptr<PageWindow>> PageWindow::build(DesktopCore& core, GtkApplication* app,
                                                      const WindowOptions& options) {
  // The URI is checked before anything is built, so a bad url fails without making a window.
  ZV_ASSIGN_OR_RETURN(std::string uri, page_uri_for(options.url));
  // Held by a shared_ptr because deliver and on_destroy call shared_from_this.
  std::shared_ptr<PageWindow> self(new PageWindow(core, options));
  self->make_window(app);
  self->make_view();
  self->place();
  self->follow_window_events();
  self->load_page(std::move(uri));
  return self;
}

void PageWindow::make_window(GtkApplication* app) {
  window_ = gtk_application_window_new(app);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, options_.title.c_str());
  gtk_window_set_decorated(win, options_.decorations);
  // Fixed windows are held by their size limits (apply_size), so GTK may always resize them.
  gtk_window_set_resizable(win, TRUE);
  gtk_window_set_deletable(win, options_.closable);
  gtk_window_set_keep_above(win, options_.always_on_top);
  // When both are asked for, keep-above wins and keep-below stays off.
  gtk_window_set_keep_below(win, options_.always_on_bottom && !options_.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, options_.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, options_.skip_taskbar);
  gtk_window_set_type_hint(win, type_hint(options_.type));
  gtk_window_set_accept_focus(win, options_.focusable);
  // A window that cannot take focus is never focused on map.
  gtk_window_set_focus_on_map(win, options_.focused && options_.focusable);
  if (options_.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    // Without an RGBA visual the window keeps the default visual, though it is still
    // app-paintable.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
    gtk_widget_set_app_paintable(window_, TRUE);
  }
}

void PageWindow::make_view() {
  content_ = new_page_content(label_);
  drawing_ = DrawingSwitch::create(window_, core_.gpu_compositing(), options_.transparent);
  apply_surface_facts();
  view_ = new_page_view(core_, content_,
                        {drawing_->on_gpu(), options_.transparent, options_.own_web_process});
  guard_navigation(view_);
  page_.attach(content_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
}

void PageWindow::place() {
  apply_size(options_.width, options_.height);
  const int s = gtk_widget_get_scale_factor(window_);
  if (options_.x && options_.y) {
    // Options are divided by the scale factor before the move. At scale 2, x 400 moves the window
    // to 200.
    gtk_window_move(GTK_WINDOW(window_), *options_.x / s, *options_.y / s);
  } else if (options_.center) {
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  }
}

void PageWindow::follow_window_events() {
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  events_.attach(window_, GTK_WIDGET(view_));
  drawing_->follow(view_, [this] { apply_surface_facts(); });
  guard_ = WindowGuard::attach(window_, GTK_WIDGET(view_));
  // Maximizing is refused for a window that is not maximizable or not resizable.
  if (!options_.maximizable || !options_.resizable) guard_->refuse_maximize();
}

void PageWindow::load_page(std::string uri) {
  page_.load(std::move(uri));
  gtk_widget_show(GTK_WIDGET(view_));
  if (options_.visible) {
    gtk_widget_show(window_);
  } else {
    // A hidden window is still realized, so its native window exists before it is first shown.
    gtk_widget_realize(window_);
  }
}

PageWindow::~PageWindow() {
  // content_ is the reference new_page_content returned. The window and view belong to GTK.
  if (content_ != nullptr) g_object_unref(content_);
}

void PageWindow::apply_surface_facts() {
  SurfaceFacts facts;
  facts.transparent_window = options_.transparent;
  facts.composited = drawing_->composited();
  facts.backdrop_blur = drawing_->on_gpu();
  facts_.apply(content_, view_, facts);
}

void PageWindow::apply_size(double width, double height) {
  // Bounded by the screen: a page's huge request would make the engine draw a view of the
  // toolkit's largest size (32767 pixels square), which ends its process.
  const auto [max_w, max_h] = screen_extent(gtk_widget_get_display(window_));
  // Example on a 3200x1080 screen: width 5000 becomes 3200, width 0.4 becomes 1, and 799.6 becomes
  // 800.
  const int w = static_cast<int>(std::lround(std::clamp(width, 1.0, static_cast<double>(max_w))));
  const int h = static_cast<int>(std::lround(std::clamp(height, 1.0, static_cast<double>(max_h))));
  GdkGeometry geometry = {};
  int hints = 0;
  if (options_.resizable) {
    if (options_.min_width || options_.min_height) {
      // A minimum given on one side only leaves the other side at 1.
      geometry.min_width = static_cast<int>(std::lround(options_.min_width.value_or(1)));
      geometry.min_height = static_cast<int>(std::lround(options_.min_height.value_or(1)));
      hints = GDK_HINT_MIN_SIZE;
    }
  } else {
    // A fixed window is pinned by equal size limits: GTK's own non-resizable mode takes the
    // page's natural size and would not shrink the window on request.
    geometry.min_width = geometry.max_width = w;
    geometry.min_height = geometry.max_height = h;
    hints = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  }
  // A window the program places itself keeps the place it is given: window managers honour
  // a user-given position.
  if (!options_.center) hints |= GDK_HINT_USER_POS;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry,
                                static_cast<GdkWindowHints>(hints));
  gtk_window_resize(GTK_WINDOW(window_), w, h);
  // Remembers the size asked for. on_configure clears it once a configure event reports exactly
  // this size.
  pending_size_ = std::make_pair(w, h);
}

void PageWindow::deliver(std::string event, std::vector<uint32_t> ids, std::string payload_json) {
  // The task holds only a weak reference: if the window is gone before it runs on the UI thread,
  // the event is dropped.
  std::weak_ptr<PageWindow> weak = shared_from_this();
  core_.post_ui(
      [weak, event = std::move(event), ids = std::move(ids), payload = std::move(payload_json)] {
        if (auto self = weak.lock()) self->page_.deliver(event, ids, payload);
      });
}

void PageWindow::on_destroy(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  // Keeps this object alive to the end of the handler, even if core_.forget drops the core's
  // reference.
  std::shared_ptr<PageWindow> keep = self->shared_from_this();
  // Disconnected first, so no configure or destroy handler reaches the object while it is being
  // torn down.
  g_signal_handlers_disconnect_by_data(widget, self);
  if (self->guard_ != nullptr) self->guard_->detach();
  self->guard_ = nullptr;
  self->events_.detach();
  self->page_.detach();
  self->drawing_->stop();
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->core_.forget(self->label_);
}

gboolean PageWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  // Only an exact match clears it. Configure events of any other size leave the pending size set.
  if (self->pending_size_ == std::make_pair(event->width, event->height)) {
    self->pending_size_.reset();
  }
  // FALSE lets GTK and other handlers still process the configure event.
  return FALSE;
}

}  // namespace zorvane::shell::gtk
