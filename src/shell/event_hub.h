// Which page listens to which event: the listener registry behind "plugin:event|listen".
//
// App-wide events reach every window that listens to the name; window events (names beginning
// "zorvane://", such as kMovedEvent) only the window they belong to. Thread-safe.
#ifndef ZORVANE_SHELL_EVENT_HUB_H_
#define ZORVANE_SHELL_EVENT_HUB_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zorvane::shell {

// The window's own events, registered on the page's own window only.
inline constexpr std::string_view kMovedEvent = "zorvane://move";                      // {x, y}
inline constexpr std::string_view kCloseRequestedEvent = "zorvane://close-requested";  // null

struct EventTarget {
  std::string window;
  std::vector<uint32_t> listener_ids;
};

class EventHub {
 public:
  // Registers a listener of `window` for `event`; answers its id (unique in the process).
  // Fails for an empty name or one with characters other than letters, digits, "-", "/", ":"
  // and "_".
  Result<uint32_t> listen(std::string_view window, std::string_view event);
  // Removes the listener; answers whether it existed.
  bool unlisten(std::string_view window, uint32_t id);
  // Forgets every listener of a destroyed window.
  void forget_window(std::string_view window);

  // The windows listening to `event`, each with its listener ids (windows in label order).
  std::vector<EventTarget> targets(std::string_view event) const;
  // The listeners of `window` for `event`.
  std::vector<uint32_t> window_listeners(std::string_view window, std::string_view event) const;

 private:
  struct Listener {
    std::string window;
    std::string event;
  };
  mutable std::mutex mu_;
  uint32_t next_id_ = 1;                    // guarded by mu_
  std::map<uint32_t, Listener> listeners_;  // guarded by mu_
};

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_EVENT_HUB_H_
