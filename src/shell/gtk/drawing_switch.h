// How the view of a page window is drawn, and the move between the two ways while the page
// lives: through the engine's GPU compositor, or on the CPU (surface_facts.h, draws_on_gpu).
// A transparent window follows its screen's compositor: to the GPU at once when one starts;
// back to the CPU when it ends, in two waits, since the engine leaves the GPU only from a page
// that holds a composited layer, and a new size reaching the view mid-switch ends the page
// process (page_view.h, use_cpu_drawing): first for the page to hold such a layer, then for the
// window's next painted frame. A compositor that starts again during the waits ends them.
//
// UI thread only.
#ifndef ZORVANE_SHELL_GTK_DRAWING_SWITCH_H_
#define ZORVANE_SHELL_GTK_DRAWING_SWITCH_H_

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

namespace zorvane::shell::gtk {

class DrawingSwitch : public std::enable_shared_from_this<DrawingSwitch> {
 public:
  enum class State {
    kGpu,            // composited on the GPU, or to be from the view's next frame
    kAwaitingLayer,  // leaving the GPU: the page is given its composited layer
    kAwaitingPaint,  // leaving the GPU: the layer is drawn; the window's next frame is awaited
    kCpu,            // drawn on the CPU
    kStopped,        // the window is gone
  };

  // The way a new view of `window` is drawn. `gpu_compositing`: the desktop draws every view on
  // the GPU.
  static std::shared_ptr<DrawingSwitch> create(GtkWidget* window, bool gpu_compositing,
                                               bool transparent);
  ~DrawingSwitch();
  DrawingSwitch(const DrawingSwitch&) = delete;
  DrawingSwitch& operator=(const DrawingSwitch&) = delete;

  bool on_gpu() const { return state_ == State::kGpu; }
  // Whether the window's screen has a compositor.
  bool composited() const;

  // `view` was made with the drawing on_gpu() answers. A transparent window's view follows the
  // compositor from now on; `changed` runs after each start or end of one, the move begun.
  void follow(WebKitWebView* view, std::function<void()> changed);
  // The window is gone: every wait ends and nothing more is followed.
  void stop();

 private:
  DrawingSwitch(GtkWidget* window, bool gpu_compositing, bool transparent, State state)
      : window_(window),
        gpu_compositing_(gpu_compositing),
        transparent_(transparent),
        state_(state) {}

  void follow_compositor();
  void to_gpu();
  void leave_gpu();
  void await_paint();
  void to_cpu();
  void stop_waiting_for_paint();

  static void on_composited_changed(GdkScreen*, gpointer self);
  static void on_layer_held(GObject*, GAsyncResult*, gpointer weak_self);
  static void on_after_paint(GdkFrameClock*, gpointer self);

  GtkWidget* window_;
  const bool gpu_compositing_;
  const bool transparent_;
  State state_;
  WebKitWebView* view_ = nullptr;
  std::function<void()> changed_;
  GdkScreen* screen_ = nullptr;           // whose composited-changed we follow
  GdkFrameClock* paint_clock_ = nullptr;  // a reference of ours while we wait for a painted frame
  gulong after_paint_ = 0;                // our handler on it
};

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_DRAWING_SWITCH_H_
