#include "shell/gtk/drawing_switch.h"

#include <utility>

#include "shell/gtk/page_view.h"
#include "shell/gtk/surface_facts.h"

namespace zorvane::shell::gtk {

namespace {

bool screen_composited(GtkWidget* window) {
  return window != nullptr && gdk_screen_is_composited(gtk_widget_get_screen(window));
}

}  // namespace

std::shared_ptr<DrawingSwitch> DrawingSwitch::create(GtkWidget* window, bool gpu_compositing,
                                                     bool transparent) {
  const State state = draws_on_gpu(gpu_compositing, transparent, screen_composited(window))
                          ? State::kGpu
                          : State::kCpu;
  return std::shared_ptr<DrawingSwitch>(
      new DrawingSwitch(window, gpu_compositing, transparent, state));
}

DrawingSwitch::~DrawingSwitch() { stop(); }

bool DrawingSwitch::composited() const { return screen_composited(window_); }

void DrawingSwitch::follow(WebKitWebView* view, std::function<void()> changed) {
  view_ = view;
  changed_ = std::move(changed);
  // Without a compositor nothing shows through a transparent window; the page then draws
  // itself opaque. The drawing of other windows does not hang on one.
  if (!transparent_) return;
  screen_ = gtk_widget_get_screen(window_);
  g_signal_connect(screen_, "composited-changed", G_CALLBACK(on_composited_changed), this);
}

void DrawingSwitch::stop() {
  if (screen_ != nullptr) g_signal_handlers_disconnect_by_data(screen_, this);
  screen_ = nullptr;
  stop_waiting_for_paint();
  window_ = nullptr;
  view_ = nullptr;
  state_ = State::kStopped;
}

void DrawingSwitch::follow_compositor() {
  const bool gpu = draws_on_gpu(gpu_compositing_, transparent_, composited());
  if (gpu && state_ != State::kGpu) {
    to_gpu();
  } else if (!gpu && state_ == State::kGpu) {
    leave_gpu();
  }
  if (changed_) changed_();
}

void DrawingSwitch::to_gpu() {
  stop_waiting_for_paint();
  release_the_composited_layer(view_);
  use_gpu_drawing(view_);
  state_ = State::kGpu;
}

void DrawingSwitch::leave_gpu() {
  state_ = State::kAwaitingLayer;
  auto* weak = new std::weak_ptr<DrawingSwitch>(shared_from_this());
  hold_a_composited_layer(view_, on_layer_held, weak);
}

void DrawingSwitch::on_layer_held(GObject*, GAsyncResult*, gpointer data) {
  auto* weak = static_cast<std::weak_ptr<DrawingSwitch>*>(data);
  std::shared_ptr<DrawingSwitch> self = weak->lock();
  delete weak;
  // A layer asked for before a return to the GPU and a leave again counts as well.
  if (self == nullptr || self->state_ == State::kGpu || self->state_ == State::kStopped) return;
  self->await_paint();
}

void DrawingSwitch::await_paint() {
  // A size the page or the window manager asked for in this frame reaches the view in its
  // layout; once the frame is painted none is on its way (page_view.h, use_cpu_drawing).
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
  if (clock == nullptr) {
    to_cpu();
    return;
  }
  state_ = State::kAwaitingPaint;
  if (after_paint_ == 0) {
    paint_clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    after_paint_ = g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), this);
  }
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

void DrawingSwitch::on_after_paint(GdkFrameClock*, gpointer data) {
  auto* self = static_cast<DrawingSwitch*>(data);
  self->stop_waiting_for_paint();
  if (self->state_ == State::kAwaitingPaint) self->to_cpu();
}

void DrawingSwitch::to_cpu() {
  use_cpu_drawing(view_);
  state_ = State::kCpu;
}

void DrawingSwitch::stop_waiting_for_paint() {
  if (paint_clock_ == nullptr) return;
  g_signal_handler_disconnect(paint_clock_, after_paint_);
  g_object_unref(paint_clock_);
  paint_clock_ = nullptr;
  after_paint_ = 0;
}

void DrawingSwitch::on_composited_changed(GdkScreen*, gpointer data) {
  static_cast<DrawingSwitch*>(data)->follow_compositor();
}

}  // namespace zorvane::shell::gtk
