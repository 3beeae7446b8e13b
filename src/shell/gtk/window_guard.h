// Keeps a page window where the program put it. With move limits, the window's drag is our
// own pointer grab that moves it along x only, clamped, and a move made by anyone else (the
// window manager included) is corrected as soon as it is configured. Once kept shown, an
// iconify is undone and an unmap that is not a destroy shows the window again, both from a
// short timer and without activating it. A window that refuses maximizing undoes a maximize.
//
// UI thread only. The guard is owned by its PageWindow; detach() when the widget is destroyed.
#ifndef ZORVANE_SHELL_GTK_WINDOW_GUARD_H_
#define ZORVANE_SHELL_GTK_WINDOW_GUARD_H_

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "shell/desktop.h"

namespace zorvane::shell::gtk {

class WindowGuard : public std::enable_shared_from_this<WindowGuard> {
 public:
  // `window` is the page's GtkWindow and `view` its page; both must stay alive until detach().
  static std::shared_ptr<WindowGuard> attach(GtkWidget* window, GtkWidget* view);
  ~WindowGuard();
  WindowGuard(const WindowGuard&) = delete;
  WindowGuard& operator=(const WindowGuard&) = delete;

  // Physical pixels. Takes effect at once: a window outside them is moved inside.
  void set_limits(std::optional<MoveLimits> limits);
  bool limited() const { return limits_.has_value(); }
  // The position `wanted` (physical) under the limits.
  PhysicalPosition clamp(PhysicalPosition wanted) const;
  // Starts our own drag from a left press at root x `press_x` (logical); false when the
  // pointer cannot be grabbed.
  bool begin_drag(double press_x, guint32 time);
  void keep_shown() { keep_shown_ = true; }
  // From now on a maximize the window manager grants anyway (openbox ignores the hint that
  // the window has no maximize) is undone at once.
  void refuse_maximize() { refuse_maximize_ = true; }
  // Asks the window manager to show the window it hid, while the window refuses the focus
  // for a moment; `focusable` is what it accepts again afterwards.
  void show_without_focus(bool focusable);
  // The widget is being destroyed: handlers go, nothing more is done to it.
  void detach();

 private:
  WindowGuard(GtkWidget* window, GtkWidget* view) : window_(window), view_(view) {}
  int scale() const;
  // Moves the window inside the limits when it is not; returns whether it moved it.
  bool correct();
  void end_drag();
  // Posts the re-show of a window that was iconified or unmapped.
  void restore_later();
  void restore();
  // Restores again unless the window is back.
  void check_restored();

  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion*, gpointer self);
  static gboolean on_release(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_grab_broken(GtkWidget*, GdkEventGrabBroken*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer self);

  GtkWidget* window_;  // null once detached
  // Gets the release that ends our drag too, so the page does not think the button is still
  // down (the grab took every pointer event away from it).
  GtkWidget* view_;
  std::optional<MoveLimits> limits_;
  // The X server has told us the window is mapped (and no unmap since). Between GTK's map
  // request and that answer a window manager is still adopting the window: its new frame
  // stands where it was made, not where the window goes, so no position read then is true.
  bool map_confirmed_ = false;
  bool keep_shown_ = false;
  bool refuse_maximize_ = false;
  bool restore_posted_ = false;
  // The focus is refused until this timer gives it back (show_without_focus); 0 when none.
  guint focus_back_timer_ = 0;
  bool focusable_ = true;
  int restore_attempts_ = 0;  // restores of the current loss that did not bring it back yet
  // The drag under way: where the pointer and the window (logical) were at its start.
  bool dragging_ = false;
  double drag_pointer_x_ = 0;
  int drag_window_x_ = 0;
};

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_WINDOW_GUARD_H_
