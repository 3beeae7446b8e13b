// One window of the GTK shell: a GtkWindow holding one WebKitWebView of our page (page_view.h,
// behind the navigation guard of navigation_guard.h), the page's messages, its window events
// (moved, close requested), the page loaded again when its process dies, and every Window
// operation (page_window_ops.cpp).
//
// Widgets are touched on the UI thread only; the Window calls hop there and wait. Once the
// window is destroyed every call fails with the shell's text.
#ifndef ZORVANE_SHELL_GTK_PAGE_WINDOW_H_
#define ZORVANE_SHELL_GTK_PAGE_WINDOW_H_

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/desktop.h"
#include "shell/gtk/desktop_core.h"
#include "shell/gtk/window_guard.h"

namespace zorvane::shell::gtk {

class PageWindow : public Window, public std::enable_shared_from_this<PageWindow> {
 public:
  // UI thread. `core` must outlive the window.
  static Result<std::shared_ptr<PageWindow>> build(DesktopCore& core, GtkApplication* app,
                                                   const WindowOptions& options);
  ~PageWindow() override;

  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Status minimize() override;
  Status unminimize() override;
  Status center() override;
  Status destroy() override;
  Status close() override;
  Status set_size(LogicalSize size) override;
  Status set_inner_size_physical(PhysicalSize size) override;
  Status set_position(PhysicalPosition position) override;
  Status set_always_on_top(bool on) override;
  Status set_always_on_bottom(bool on) override;
  Status start_dragging() override;
  Status toggle_maximize() override;
  Result<PhysicalSize> inner_size() override;
  Result<PhysicalSize> outer_size() override;
  Result<PhysicalPosition> inner_position() override;
  Result<PhysicalPosition> outer_position() override;
  Result<double> scale_factor() override;
  Result<std::optional<MonitorInfo>> current_monitor() override;
  Result<std::optional<MonitorInfo>> primary_monitor() override;
  Result<bool> is_visible() override;
  Result<bool> is_minimized() override;
  Result<uint64_t> native_handle() override;
  Status set_move_limits(std::optional<MoveLimits> limits) override;
  Status keep_shown() override;
  Status show_without_focus() override;

  // Any thread: delivers one event to the page's listeners `ids`.
  void deliver(std::string event, std::vector<uint32_t> ids, std::string payload_json);

  // UI thread: the live view, or null once destroyed.
  WebKitWebView* view() const { return view_; }
  // Whether the page has a web process of its own (not shared with other windows).
  bool own_web_process() const { return options_.own_web_process; }
  // UI thread: destroys the widgets if still alive.
  void destroy_now();

 private:
  friend class PageWindowTestPeer;  // test-only doors (test_peer.h)

  PageWindow(DesktopCore& core, const WindowOptions& options)
      : core_(core), label_(options.label), options_(options) {}

  // The steps of build(), in order.
  void make_window(GtkApplication* app);
  void make_view();
  void place();
  void follow_window_events();
  void load_page(std::string uri);

  // UI thread helpers.
  Status run(const std::function<Status()>& fn);
  template <typename T>
  Result<T> query(const std::function<Result<T>()>& fn);
  Error gone() const;
  bool alive() const { return window_ != nullptr; }
  int scale() const;
  void apply_size(double width, double height);
  std::optional<MonitorInfo> monitor_info(GdkMonitor* monitor) const;
  void deliver_ui(const std::string& event, const std::vector<uint32_t>& ids,
                  const std::string& payload_json);
  bool composited() const;
  // Tells the page how its window is drawn (surface_facts.h), for later documents and the
  // current one.
  void apply_surface_facts();
  // A compositor started or ended: the page is told, and the view moves to the GPU compositor
  // or back to the CPU if it must; the page keeps its state.
  void follow_compositor();
  // Moves the view to the CPU once its page holds a composited layer and the window's next frame
  // is painted.
  void leave_gpu_after_paint();
  void stop_waiting_for_paint();

  // Signal handlers (UI thread).
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_composited_changed(GdkScreen*, gpointer self);
  static void on_layer_held(GObject*, GAsyncResult*, gpointer weak_self);
  static void on_after_paint(GdkFrameClock*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);

  DesktopCore& core_;
  const std::string label_;
  const WindowOptions options_;
  std::string page_uri_;         // the page the window was built with
  GtkWidget* window_ = nullptr;  // UI thread; null once destroyed
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;  // a reference of ours
  WebKitUserScript* facts_script_ = nullptr;     // a reference of ours
  GdkScreen* screen_ = nullptr;                  // whose composited-changed we follow
  // The view is composited on the GPU, or is to be from its next frame; false from the moment it
  // is to leave.
  bool gpu_drawing_ = false;
  GdkFrameClock* paint_clock_ = nullptr;  // a reference of ours while we wait for a painted frame
  gulong after_paint_ = 0;                // our handler on it
  std::optional<PhysicalPosition> last_position_;
  // A size asked for that no configure event has reported yet: GTK answers the old size until
  // then, and centring right after a resize must use the new one. UI thread.
  std::optional<std::pair<int, int>> pending_size_;
  std::shared_ptr<WindowGuard> guard_;  // null once destroyed
  // The last left press on the page, for start_dragging.
  guint press_button_ = 0;
  double press_x_ = 0, press_y_ = 0;
  guint32 press_time_ = 0;
};

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_PAGE_WINDOW_H_
