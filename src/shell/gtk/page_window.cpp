#include "shell/gtk/page_window.h"

#include <gdk/gdkx.h>
// Xlib names a type Status, which is ours.
#undef Status

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "shell/assets.h"
#include "shell/gtk/bootstrap.h"
#include "shell/gtk/surface_facts.h"
#include "util/json_write.h"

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

// The monitor that holds most of `place` (logical), else the one nearest its centre.
GdkMonitor* monitor_under(GdkDisplay* display, const GdkRectangle& place) {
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
  if (best != nullptr) return best;
  return gdk_display_get_monitor_at_point(display, place.x + place.width / 2,
                                          place.y + place.height / 2);
}

// The logical size of the rectangle holding every monitor: no window needs to be larger.
std::pair<int, int> screen_extent(GdkDisplay* display) {
  GdkRectangle all = {0, 0, 0, 0};
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle geometry;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &geometry);
    gdk_rectangle_union(&all, &geometry, &all);
  }
  return {std::max(1, all.width), std::max(1, all.height)};
}

}  // namespace

Result<std::shared_ptr<PageWindow>> PageWindow::build(DesktopCore& core, GtkApplication* app,
                                                      const WindowOptions& options) {
  ZV_ASSIGN_OR_RETURN(std::string uri, page_uri_for(options.url));
  std::shared_ptr<PageWindow> self(new PageWindow(core, options.label));
  self->options_ = options;
  PageWindow* me = self.get();

  GtkWidget* window = gtk_application_window_new(app);
  GtkWindow* win = GTK_WINDOW(window);
  me->window_ = window;
  gtk_window_set_title(win, options.title.c_str());
  gtk_window_set_decorated(win, options.decorations);
  // Fixed windows are held by their size limits (apply_size), so GTK may always resize them.
  gtk_window_set_resizable(win, TRUE);
  gtk_window_set_deletable(win, options.closable);
  gtk_window_set_keep_above(win, options.always_on_top);
  gtk_window_set_keep_below(win, options.always_on_bottom && !options.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, options.skip_taskbar);
  gtk_window_set_type_hint(win, type_hint(options.type));
  gtk_window_set_accept_focus(win, options.focusable);
  gtk_window_set_focus_on_map(win, options.focused && options.focusable);
  if (options.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
  }

  // Each view has its own content manager, so a message tells which window sent it.
  me->content_ = webkit_user_content_manager_new();
  const std::string script = bootstrap_script(options.label);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(me->content_, user_script);
  webkit_user_script_unref(user_script);
  // A transparent window shows the page's pixels as they are: the engine must clear every
  // frame. Its CPU renderer does not: it repaints only the changed rectangles, over the frame
  // its reused buffer still holds, and a page with a clear background paints nothing that
  // would erase what was drawn there before (old text, a closed menu, a torn slip stay). The
  // GPU compositor clears each frame, so the transparent windows draw with it; the others keep
  // drawing on the CPU, which saves the GL stack.
  me->gpu_drawing_ = core.gpu_compositing() || options.transparent;
  me->apply_surface_facts();
  webkit_user_content_manager_register_script_message_handler_with_reply(me->content_,
                                                                         kMessageHandler, nullptr);
  g_signal_connect(me->content_, "script-message-with-reply-received::zorvane",
                   G_CALLBACK(on_message), me);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, core.developer_tools());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // Small pages with a few CSS animations: drawing on the CPU saves the GL stack (tens of MiB
  // per web process) and behaves the same on every X server; see gpu_drawing_ for the
  // transparent windows.
  webkit_settings_set_hardware_acceleration_policy(
      settings, me->gpu_drawing_ ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  WebKitWebView* related = core.related_view();
  GObject* view_object = related != nullptr
                             ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                     "user-content-manager", me->content_,
                                                     "settings", settings, nullptr))
                             : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                     core.page_context(), "user-content-manager",
                                                     me->content_, "settings", settings, nullptr));
  g_object_unref(settings);
  me->view_ = WEBKIT_WEB_VIEW(view_object);
  GtkWidget* view = GTK_WIDGET(me->view_);
  if (options.transparent) {
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(me->view_, &clear);
  }
  // Dropped files and links would navigate the view; it takes no drops at all.
  gtk_drag_dest_unset(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), me);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), me);
  g_signal_connect(view, "create", G_CALLBACK(on_create), me);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), me);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), me);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), me);
  gtk_container_add(GTK_CONTAINER(window), view);

  me->apply_size(options.width, options.height);
  const int scale = gtk_widget_get_scale_factor(window);
  if (options.x && options.y) {
    gtk_window_move(win, *options.x / scale, *options.y / scale);
  } else if (options.center) {
    gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  }

  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), me);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), me);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), me);
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), me);
  if (options.transparent) {
    // Without a compositor nothing shows through; the page then draws itself opaque.
    me->screen_ = gtk_widget_get_screen(window);
    g_signal_connect(me->screen_, "composited-changed", G_CALLBACK(on_composited_changed), me);
  }
  me->guard_ = WindowGuard::attach(window, view);
  if (!options.maximizable || !options.resizable) me->guard_->refuse_maximize();

  me->page_uri_ = uri;
  webkit_web_view_load_uri(me->view_, uri.c_str());
  gtk_widget_show(view);
  if (options.visible) {
    gtk_widget_show(window);
  } else {
    gtk_widget_realize(window);
  }
  return self;
}

PageWindow::~PageWindow() {
  if (facts_script_ != nullptr) webkit_user_script_unref(facts_script_);
  if (content_ != nullptr) g_object_unref(content_);
}

void PageWindow::apply_surface_facts() {
  SurfaceFacts facts;
  facts.transparent_window = options_.transparent;
  facts.composited = window_ != nullptr && gdk_screen_is_composited(gtk_widget_get_screen(window_));
  facts.backdrop_blur = gpu_drawing_;
  const std::string script = surface_facts_script(facts);
  if (facts_script_ != nullptr) {
    webkit_user_content_manager_remove_script(content_, facts_script_);
    webkit_user_script_unref(facts_script_);
  }
  facts_script_ =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, facts_script_);
  if (view_ != nullptr) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

void PageWindow::on_composited_changed(GdkScreen*, gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  if (self->alive()) self->apply_surface_facts();
}

void PageWindow::apply_size(double width, double height) {
  // Bounded by the screen: a page's huge request would make the engine draw a view of the
  // toolkit's largest size (32767 pixels square), which ends its process.
  const auto [max_w, max_h] = screen_extent(gtk_widget_get_display(window_));
  const int w = static_cast<int>(std::lround(std::clamp(width, 1.0, static_cast<double>(max_w))));
  const int h = static_cast<int>(std::lround(std::clamp(height, 1.0, static_cast<double>(max_h))));
  GdkGeometry geometry = {};
  int hints = 0;
  if (options_.resizable) {
    if (options_.min_width || options_.min_height) {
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
  pending_size_ = std::make_pair(w, h);
}

Error PageWindow::gone() const { return window_gone_error(label_); }

int PageWindow::scale() const { return std::max(1, gtk_widget_get_scale_factor(window_)); }

Status PageWindow::run(const std::function<Status()>& fn) {
  auto keep = shared_from_this();
  return on_ui_thread_status(core_, [&]() -> Status {
    if (!alive()) return gone();
    return fn();
  });
}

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
    GdkMonitor* monitor = gdk != nullptr ? gdk_display_get_monitor_at_window(display, gdk)
                                         : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return make_error("no monitor to centre the window on");
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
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
    apply_size(static_cast<double>(size.width) / s, static_cast<double>(size.height) / s);
    return Status();
  });
}

Status PageWindow::set_position(PhysicalPosition position) {
  return run([&] {
    const int s = scale();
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
    if (on) gtk_window_set_keep_above(GTK_WINDOW(window_), FALSE);
    gtk_window_set_keep_below(GTK_WINDOW(window_), on);
    return Status();
  });
}

Status PageWindow::start_dragging() {
  return run([&]() -> Status {
    if (press_button_ != 1) return make_error("no left press to drag the window with");
    if (guard_->limited()) {
      if (!guard_->begin_drag(press_x_, press_time_)) {
        return make_error("the pointer cannot be grabbed to drag the window");
      }
      return Status();
    }
    gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press_button_),
                               static_cast<gint>(press_x_), static_cast<gint>(press_y_),
                               press_time_);
    return Status();
  });
}

Status PageWindow::toggle_maximize() {
  return run([&]() -> Status {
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
    return PhysicalSize{w * scale(), h * scale()};
  });
}

Result<PhysicalSize> PageWindow::outer_size() {
  return query<PhysicalSize>([&]() -> Result<PhysicalSize> {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    const int s = scale();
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
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    const int s = scale();
    return PhysicalPosition{x * s, y * s};
  });
}

Result<double> PageWindow::scale_factor() {
  return query<double>([&]() -> Result<double> { return static_cast<double>(scale()); });
}

std::optional<MonitorInfo> PageWindow::monitor_info(GdkMonitor* monitor) const {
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
    if (gdk == nullptr) return std::optional<MonitorInfo>();
    GdkDisplay* display = gtk_widget_get_display(window_);
    if (gtk_widget_get_mapped(window_)) {
      return monitor_info(gdk_display_get_monitor_at_window(display, gdk));
    }
    // Not shown yet, a move asked for may still be GTK's own request that the X server has not
    // seen: the window's monitor is the one of the place it will be shown at.
    GdkRectangle place;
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
  return query<bool>([&]() -> Result<bool> { return gtk_widget_get_visible(window_) != 0; });
}

Result<bool> PageWindow::is_minimized() {
  return query<bool>([&]() -> Result<bool> {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

Result<uint64_t> PageWindow::native_handle() {
  return query<uint64_t>([&]() -> Result<uint64_t> {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return uint64_t{0};
    return static_cast<uint64_t>(gdk_x11_window_get_xid(gdk));
  });
}

void PageWindow::deliver(std::string event, std::vector<uint32_t> ids, std::string payload_json) {
  std::weak_ptr<PageWindow> weak = shared_from_this();
  core_.post_ui(
      [weak, event = std::move(event), ids = std::move(ids), payload = std::move(payload_json)] {
        if (auto self = weak.lock()) self->deliver_ui(event, ids, payload);
      });
}

void PageWindow::deliver_ui(const std::string& event, const std::vector<uint32_t>& ids,
                            const std::string& payload_json) {
  if (!alive() || ids.empty()) return;
  std::string ids_json;
  json::Writer w(ids_json);
  w.begin_array();
  for (uint32_t id : ids) w.uint64(id);
  w.end_array();
  // The payload goes to the page function as an argument (a JSON text it parses), never as
  // part of the script's source.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&args, "{sv}", "ids", g_variant_new_string(ids_json.c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  webkit_web_view_call_async_javascript_function(view_, kDeliverBody, -1,
                                                 g_variant_builder_end(&args), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

gboolean PageWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  if (self->options_.keep_on_close_request) return TRUE;
  // A page that listens to the close request decides; the window stays until it does.
  std::vector<uint32_t> ids =
      self->core_.events().window_listeners(self->label_, kCloseRequestedEvent);
  if (ids.empty()) return FALSE;
  self->deliver_ui(std::string(kCloseRequestedEvent), ids, "null");
  return TRUE;
}

void PageWindow::on_destroy(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  std::shared_ptr<PageWindow> keep = self->shared_from_this();
  g_signal_handlers_disconnect_by_data(widget, self);
  if (self->guard_ != nullptr) self->guard_->detach();
  self->guard_ = nullptr;
  if (self->view_ != nullptr) g_signal_handlers_disconnect_by_data(self->view_, self);
  if (self->content_ != nullptr) g_signal_handlers_disconnect_by_data(self->content_, self);
  if (self->screen_ != nullptr) g_signal_handlers_disconnect_by_data(self->screen_, self);
  self->screen_ = nullptr;
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->core_.forget(self->label_);
}

gboolean PageWindow::on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  if (self->pending_size_ == std::make_pair(event->width, event->height)) {
    self->pending_size_.reset();
  }
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  const int s = self->scale();
  PhysicalPosition now{x * s, y * s};
  if (self->last_position_ != now) {
    const bool first = !self->last_position_.has_value();
    self->last_position_ = now;
    std::vector<uint32_t> ids = self->core_.events().window_listeners(self->label_, kMovedEvent);
    if (!first && !ids.empty()) self->deliver_ui(std::string(kMovedEvent), ids, to_json(now));
  }
  return FALSE;
}

void PageWindow::on_realize(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk == nullptr) return;
  int functions = GDK_FUNC_MOVE;
  if (self->options_.resizable) functions |= GDK_FUNC_RESIZE;
  if (self->options_.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (self->options_.maximizable && self->options_.resizable) functions |= GDK_FUNC_MAXIMIZE;
  if (self->options_.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

gboolean PageWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  if (event->type == GDK_BUTTON_PRESS) {
    self->press_button_ = event->button;
    self->press_x_ = event->x_root;
    self->press_y_ = event->y_root;
    self->press_time_ = event->time;
  }
  return FALSE;
}

gboolean PageWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  if (!self->alive()) {
    webkit_script_message_reply_return_error_message(reply, "the window is closing");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "message refused: not a call text");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  std::string message(text != nullptr ? text : "");
  g_free(text);
  const char* uri = webkit_web_view_get_uri(self->view_);

  // Answered from a call worker; the JavaScript value is made on the UI thread.
  webkit_script_message_reply_ref(reply);
  g_object_ref(value);
  DesktopCore* core = &self->core_;
  auto answer = std::make_shared<Reply>([core, reply, value](bool ok, std::string json) {
    core->post_ui([reply, value, text = reply_text(ok, json)] {
      JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(value);
    });
  });
  core->deliver_page_message(*self, uri != nullptr ? uri : "", std::move(message),
                             std::move(answer));
  return TRUE;
}

gboolean PageWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (self->allow_foreign_load_) {
      self->allow_foreign_load_ = false;
      return FALSE;
    }
    if (uri == nullptr || !is_own_page(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

gboolean PageWindow::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                     WebKitHitTestResult*, gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  return self->core_.developer_tools() ? FALSE : TRUE;  // TRUE: no engine menu
}

GtkWidget* PageWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // no new windows from a page
}

void PageWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  // A new document has none of the old one's listeners.
  if (event == WEBKIT_LOAD_COMMITTED) self->core_.events().forget_window(self->label_);
}

void PageWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                         : "was ended";
  std::fprintf(stderr, "the page process of window \"%s\" %s; loading the page again\n",
               self->label_.c_str(), why);
  // The page's process is gone (the out-of-memory killer, a crash): the view would keep its
  // last frame for good. Loading the page again starts a new process; the page asks the core
  // for its state as at start. The old page's listeners died with it.
  self->core_.events().forget_window(self->label_);
  if (self->alive()) webkit_web_view_load_uri(self->view_, self->page_uri_.c_str());
}

}  // namespace zorvane::shell::gtk
