// The X11 DesktopSession: an own Display* per session (so per thread), EWMH and RandR reads.
// One owning thread per session.
#ifndef ZORVANE_PLATFORM_X11_X11_SESSION_H_
#define ZORVANE_PLATFORM_X11_X11_SESSION_H_

#include <memory>

#include "platform/x11/desktop_session.h"

namespace zorvane::platform::x11 {

// Connects to $DISPLAY; null when no X server answers.
std::unique_ptr<DesktopSession> open_x11_session();

}  // namespace zorvane::platform::x11

#endif  // ZORVANE_PLATFORM_X11_X11_SESSION_H_
