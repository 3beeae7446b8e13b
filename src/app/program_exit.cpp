#include "app/program_exit.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>
// Xlib's macro of that name would replace the program's own result type below.
#undef Status

#include "platform/process/child_process.h"

namespace zorvane::app {
namespace {

XIOErrorHandler toolkit_display_lost = nullptr;

int on_display_lost(Display* display) {
  platform::end_child_groups();
  return toolkit_display_lost != nullptr ? toolkit_display_lost(display) : 0;
}

}  // namespace

void end_children_when_display_is_lost() {
  XIOErrorHandler previous = XSetIOErrorHandler(on_display_lost);
  if (previous != on_display_lost) toolkit_display_lost = previous;
}

void show_start_failure(const std::string& reason) {
  if (gdk_display_get_default() == nullptr) return;
  const std::string text = "Zorvane failed to start: " + reason;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", text.c_str());
  // The title too, so that a window list or task bar says it.
  gtk_window_set_title(GTK_WINDOW(dialog), text.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace zorvane::app
