// One window of the GTK shell: the Window operations (page_window_ops.cpp) over a GtkWindow
// that holds one WebKitWebView of our page, built, placed and sized here. Its parts: the view
// (page_view.h, behind the navigation guard of navigation_guard.h), the page's calls and events
// (page_link.h), what the window's own events mean to the page (window_events.h) and the way the
// view is drawn (drawing_switch.h, told to the page by surface_facts_script.h).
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
#include "shell/gtk/desktop_core_internal.h"
#include "shell/gtk/drawing_switch.h"
#include "shell/gtk/page_link.h"
#include "shell/gtk/surface_facts_script.h"
#include "shell/gtk/window_events.h"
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
      : core_(core),
        label_(options.label),
        options_(options),
        page_(core, *this),
        events_(core, options_, page_) {}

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
  // Tells the page how its window is drawn, for later documents and the current one.
  void apply_surface_facts();

  // Signal handlers (UI thread).
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);

  DesktopCore& core_;
  const std::string label_;
  const WindowOptions options_;
  GtkWidget* window_ = nullptr;  // UI thread; null once destroyed
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;  // a reference of ours
  PageLink page_;
  WindowEvents events_;
  std::shared_ptr<DrawingSwitch> drawing_;
  SurfaceFactsScript facts_;
  // A size asked for that no configure event has reported yet: GTK answers the old size until
  // then, and centring right after a resize must use the new one. UI thread.
  std::optional<std::pair<int, int>> pending_size_;
  std::shared_ptr<WindowGuard> guard_;  // null once destroyed
};

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_PAGE_WINDOW_H_
