// A desktop without a display: records every event (tests) and, when asked, prints each as one
// JSON line `{"event":NAME,"payload":VALUE}` (the headless driver). Its windows are plain
// records of what was asked of them (size, position, layer, visibility), on a fake set of
// monitors, so core code that places windows can be tested without X. Thread-safe.
#ifndef ZORVANE_SHELL_HEADLESS_DESKTOP_H_
#define ZORVANE_SHELL_HEADLESS_DESKTOP_H_

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/desktop.h"

namespace zorvane::shell {

class CallPool;

struct RecordedEvent {
  std::string name;
  std::string payload_json;
};

// What a headless window holds; sizes and positions physical.
struct HeadlessWindowState {
  WindowOptions options;
  PhysicalSize inner_size;
  PhysicalPosition position;
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool destroyed = false;
  int close_requests = 0;
  int drags = 0;
  std::optional<MoveLimits> move_limits;  // set_position keeps to them
  bool kept_shown = false;
};

class HeadlessDesktop : public Desktop {
 public:
  // `print_to` (borrowed, may be null): where each event is printed as a JSON line.
  explicit HeadlessDesktop(std::FILE* print_to = nullptr);
  ~HeadlessDesktop() override;

  void emit(std::string_view name, std::string_view payload_json) override;
  std::shared_ptr<Window> get_window(std::string_view label) override;
  Result<std::shared_ptr<Window>> create_window(const WindowOptions& options) override;
  std::vector<std::string> window_labels() override;
  // Runs `task` on the desktop's own "UI" thread.
  void run_on_ui_thread(std::function<void()> task) override;
  void exit(int code) override;

  std::vector<RecordedEvent> events() const;
  std::vector<RecordedEvent> events_named(std::string_view name) const;
  void clear();
  // Waits until `predicate(events)` holds or `timeout` passes; answers whether it held.
  bool wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& predicate,
                std::chrono::milliseconds timeout) const;

  // The monitors windows are placed on; the first is the primary one. Default: one
  // 1920 x 1080 monitor "headless" at (0, 0), scale 1, work area 1920 x 1040.
  void set_monitors(std::vector<MonitorInfo> monitors);
  // A copy of a window's state (destroyed windows stay readable), or none.
  std::optional<HeadlessWindowState> window_state(std::string_view label) const;
  // The code passed to exit(), or none.
  std::optional<int> exit_code() const;

 private:
  class HeadlessWindow;
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::FILE* print_to_;
  std::unique_ptr<CallPool> ui_;  // the desktop's "UI" thread
};

// `{"event":NAME,"payload":VALUE}`
std::string event_line(std::string_view name, std::string_view payload_json);

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_HEADLESS_DESKTOP_H_
