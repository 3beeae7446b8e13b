#include "app/program_exit.h"

#include <X11/Xlib.h>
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

}  // namespace zorvane::app
