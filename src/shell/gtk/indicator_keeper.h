// The tray's AppIndicator, kept until a tray host has taken it.
//
// libayatana-appindicator 0.5.92 starts two requests when an indicator is made: a watch of the
// tray host's name, org.kde.StatusNotifierWatcher, and a session-bus connection of its own. When
// the watch reports the name it makes its proxy to the watcher with that connection; when the
// name is reported first (a host already running, as at every logon with a panel), the
// connection is still missing, no proxy is made (GIO logs a critical for it), and the indicator
// never registers its item for the rest of its life. Their order is not fixed, and a busy
// machine makes the wrong one likelier.
//
// The keeper watches the watcher's name too. While a watcher owns it and the indicator has not
// connected to it, the keeper makes the indicator again from the same look and menu: the first
// time 1 s after both the indicator and the watcher were there, then after 2, 4 and 8 s; if
// the indicator is still not connected 16 s after the last remake, it logs a warning and leaves
// it. An indicator that was only slow is made again without harm: one that has not connected
// has not registered anything either.
//
// UI thread only: every member, and the destructor, on the GTK main thread.
#ifndef ZORVANE_SHELL_GTK_INDICATOR_KEEPER_H_
#define ZORVANE_SHELL_GTK_INDICATOR_KEEPER_H_

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <memory>
#include <string>

#include "util/result.h"

namespace zorvane::shell::gtk {

// What every indicator the keeper makes shows.
struct IndicatorLook {
  std::string id;
  std::string icon_name;
  std::string icon_theme_path;  // empty: none
  std::string title;
};

class IndicatorKeeper {
 public:
  // Makes the indicator with `menu` and keeps it. `menu` must outlive the keeper.
  // Fails only when the indicator cannot be made.
  static Result<std::unique_ptr<IndicatorKeeper>> start(IndicatorLook look, GtkMenu* menu);

  // Takes the item off the bus at once, even while a request of the library still holds the
  // indicator.
  ~IndicatorKeeper();
  IndicatorKeeper(const IndicatorKeeper&) = delete;
  IndicatorKeeper& operator=(const IndicatorKeeper&) = delete;

 private:
  IndicatorKeeper(IndicatorLook look, GtkMenu* menu);

  Status make();
  void drop();
  void schedule_check();
  void cancel_check();
  void check();
  bool connected() const;

  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self);

  const IndicatorLook look_;
  GtkMenu* const menu_;
  AppIndicator* indicator_ = nullptr;
  guint watch_ = 0;
  guint check_ = 0;  // the pending check's source, or 0
  bool watcher_present_ = false;
  int remakes_ = 0;  // never more than kMostRemakes
};

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_INDICATOR_KEEPER_H_
