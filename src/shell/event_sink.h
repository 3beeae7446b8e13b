// The one thing most of the core needs of the desktop: announcing an event to every page.
// Modules that only announce (ingestion, the price refresh) depend on this and nothing else of
// the shell; Desktop implements it.
#ifndef ZORVANE_SHELL_EVENT_SINK_H_
#define ZORVANE_SHELL_EVENT_SINK_H_

#include <string_view>

namespace zorvane::shell {

// Thread-safe: emit() may be called from any thread.
class EventSink {
 public:
  virtual ~EventSink() = default;

  // Sends the event `name` with `payload_json` (one JSON value) to every page. Delivery
  // failures are ignored.
  virtual void emit(std::string_view name, std::string_view payload_json) = 0;
};

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_EVENT_SINK_H_
