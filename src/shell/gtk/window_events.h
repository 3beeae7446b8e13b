// What a page window's own events mean to its page: a close request the page may decide, a move
// told to the page's listeners, the window manager's buttons as the options allow, and the last
// press on the page (a drag starts from a left one).
//
// UI thread only.
#ifndef ZORVANE_SHELL_GTK_WINDOW_EVENTS_H_
#define ZORVANE_SHELL_GTK_WINDOW_EVENTS_H_

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "shell/desktop.h"
#include "shell/gtk/desktop_core_internal.h"
#include "shell/gtk/page_link.h"

namespace zorvane::shell::gtk {

struct Press {
  guint button = 0;  // 0: none yet
  double x_root = 0, y_root = 0;
  guint32 time = 0;
};

class WindowEvents {
 public:
  // Every argument must outlive the events.
  WindowEvents(DesktopCore& core, const WindowOptions& options, PageLink& page)
      : core_(core), options_(options), page_(page) {}
  WindowEvents(const WindowEvents&) = delete;
  WindowEvents& operator=(const WindowEvents&) = delete;

  // Follows the events of `window` and the presses on its `view`.
  void attach(GtkWidget* window, GtkWidget* view);
  // The window is gone.
  void detach();

  const Press& last_press() const { return press_; }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);

  DesktopCore& core_;
  const WindowOptions& options_;
  PageLink& page_;
  GtkWidget* window_ = nullptr;  // null once detached
  GtkWidget* view_ = nullptr;
  std::optional<PhysicalPosition> last_position_;
  Press press_;  // the last press on the page
};

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_WINDOW_EVENTS_H_
