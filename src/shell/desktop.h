// The core's door to the desktop: the few things the core asks of the windowing shell.
//
// The GTK/WebKitGTK shell implements it for the real program; HeadlessDesktop (below)
// implements it for tests and the headless driver. The core never includes GTK.
// Thread-safe: every member may be called from any thread; implementations hop to their UI
// thread themselves.
#ifndef ZORVANE_SHELL_DESKTOP_H_
#define ZORVANE_SHELL_DESKTOP_H_

#include <string>
#include <string_view>

namespace zorvane::shell {

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Sends the event `name` with `payload_json` (one JSON value) to every page. Delivery
  // failures are ignored.
  virtual void emit(std::string_view name, std::string_view payload_json) = 0;
};

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_DESKTOP_H_
