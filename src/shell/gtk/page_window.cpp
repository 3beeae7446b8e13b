#include "shell/gtk/page_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shell/assets.h"
#include "shell/gtk/bootstrap.h"
#include "shell/gtk/navigation_guard.h"
#include "shell/gtk/page_view.h"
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
  gtk_window_set_keep_below(win, options_.always_on_bottom && !options_.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, options_.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, options_.skip_taskbar);
  gtk_window_set_type_hint(win, type_hint(options_.type));
  gtk_window_set_accept_focus(win, options_.focusable);
  gtk_window_set_focus_on_map(win, options_.focused && options_.focusable);
  if (options_.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
    gtk_widget_set_app_paintable(window_, TRUE);
  }
}

void PageWindow::make_view() {
  content_ = new_page_content(label_);
  g_signal_connect(content_, "script-message-with-reply-received::zorvane", G_CALLBACK(on_message),
                   this);
  gpu_drawing_ = draws_on_gpu(core_.gpu_compositing(), options_.transparent, composited());
  apply_surface_facts();
  view_ = new_page_view(core_, content_,
                        {gpu_drawing_, options_.transparent, options_.own_web_process});
  guard_navigation(view_);
  GtkWidget* view = GTK_WIDGET(view_);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
  gtk_container_add(GTK_CONTAINER(window_), view);
}

void PageWindow::place() {
  apply_size(options_.width, options_.height);
  const int s = gtk_widget_get_scale_factor(window_);
  if (options_.x && options_.y) {
    gtk_window_move(GTK_WINDOW(window_), *options_.x / s, *options_.y / s);
  } else if (options_.center) {
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  }
}

void PageWindow::follow_window_events() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "realize", G_CALLBACK(on_realize), this);
  if (options_.transparent) {
    // Without a compositor nothing shows through; the page then draws itself opaque.
    screen_ = gtk_widget_get_screen(window_);
    g_signal_connect(screen_, "composited-changed", G_CALLBACK(on_composited_changed), this);
  }
  guard_ = WindowGuard::attach(window_, GTK_WIDGET(view_));
  if (!options_.maximizable || !options_.resizable) guard_->refuse_maximize();
}

void PageWindow::load_page(std::string uri) {
  page_uri_ = std::move(uri);
  webkit_web_view_load_uri(view_, page_uri_.c_str());
  gtk_widget_show(GTK_WIDGET(view_));
  if (options_.visible) {
    gtk_widget_show(window_);
  } else {
    gtk_widget_realize(window_);
  }
}

PageWindow::~PageWindow() {
  stop_waiting_for_paint();
  if (facts_script_ != nullptr) webkit_user_script_unref(facts_script_);
  if (content_ != nullptr) g_object_unref(content_);
}

bool PageWindow::composited() const {
  return window_ != nullptr && gdk_screen_is_composited(gtk_widget_get_screen(window_));
}

void PageWindow::apply_surface_facts() {
  SurfaceFacts facts;
  facts.transparent_window = options_.transparent;
  facts.composited = composited();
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

void PageWindow::follow_compositor() {
  const bool gpu = draws_on_gpu(core_.gpu_compositing(), options_.transparent, composited());
  if (gpu != gpu_drawing_) {
    gpu_drawing_ = gpu;
    if (gpu) {
      stop_waiting_for_paint();
      release_the_composited_layer(view_);
      use_gpu_drawing(view_);
    } else {
      leave_gpu_after_paint();
    }
  }
  apply_surface_facts();
}

void PageWindow::leave_gpu_after_paint() {
  auto* weak = new std::weak_ptr<PageWindow>(shared_from_this());
  hold_a_composited_layer(view_, on_layer_held, weak);
}

void PageWindow::on_layer_held(GObject*, GAsyncResult*, gpointer data) {
  auto* weak = static_cast<std::weak_ptr<PageWindow>*>(data);
  std::shared_ptr<PageWindow> self = weak->lock();
  delete weak;
  if (self == nullptr || !self->alive() || self->gpu_drawing_) return;
  // A size the page or the window manager asked for in this frame reaches the view in its
  // layout; once the frame is painted none is on its way (page_view.h, use_cpu_drawing).
  GdkFrameClock* clock = gtk_widget_get_frame_clock(self->window_);
  if (clock == nullptr) {
    use_cpu_drawing(self->view_);
    return;
  }
  if (self->after_paint_ == 0) {
    self->paint_clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    self->after_paint_ =
        g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), self.get());
  }
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

void PageWindow::stop_waiting_for_paint() {
  if (paint_clock_ == nullptr) return;
  g_signal_handler_disconnect(paint_clock_, after_paint_);
  g_object_unref(paint_clock_);
  paint_clock_ = nullptr;
  after_paint_ = 0;
}

void PageWindow::on_after_paint(GdkFrameClock*, gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  self->stop_waiting_for_paint();
  if (self->alive() && !self->gpu_drawing_) use_cpu_drawing(self->view_);
}

void PageWindow::on_composited_changed(GdkScreen*, gpointer data) {
  auto* self = static_cast<PageWindow*>(data);
  if (self->alive()) self->follow_compositor();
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
  self->stop_waiting_for_paint();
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
