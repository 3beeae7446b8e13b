/*
 * Keeps a Desktop entirely in memory, with no display. Each window is a state record in a map
 * keyed by its label, emitted events are recorded and can also be printed as JSON lines, and
 * UI-thread tasks are posted to a CallPool. All of this sits in Shared behind one mutex, and every
 * window handle holds Shared, so handles keep working after the desktop is gone. Each window call
 * locks, finds its label's state and fails with the gone error once that state is missing or
 * destroyed. Callers read back events, wait on a predicate, and inspect window states and the exit
 * code.
 */
#include "shell/headless_desktop.h"

#include <algorithm>

#include "shell/call_pool.h"
#include "shell/window_registry.h"
#include "util/json_write.h"

namespace zorvane::shell {

// payload_json is inserted raw, so it must already be valid JSON; name "moved" with payload
// {"x":1} gives an object whose event is "moved" and whose payload is that object.
std::string event_line(std::string_view name, std::string_view payload_json) {
  std::string out;
  json::Writer w(out);
  w.begin_object().key("event").string(name).key("payload").raw(payload_json).end_object();
  return out;
}

struct HeadlessDesktop::Shared {
  mutable std::mutex mu;
  // Notified by emit() and exit(); wait_for() sleeps on it.
  mutable std::condition_variable changed;
  std::vector<RecordedEvent> events;                               // guarded by mu
  std::map<std::string, HeadlessWindowState, std::less<>> states;  // guarded by mu
  std::vector<MonitorInfo> monitors;                               // guarded by mu
  std::optional<int> exit_code;                                    // guarded by mu
  // Changed with mu held, so a window's state and its entry change together.
  WindowRegistry windows;

  // REQUIRES: mu held
  const MonitorInfo* monitor_at(PhysicalPosition p) const {
    // Bounds are half-open. With the default 1920x1080 monitor, (1919, 0) is inside and (1920, 0)
    // is not, yet the fallback below still returns that monitor; null comes back only when there
    // are no monitors.
    for (const auto& m : monitors) {
      const auto& b = m.bounds;
      if (p.x >= b.position.x && p.x < b.position.x + b.size.width && p.y >= b.position.y &&
          p.y < b.position.y + b.size.height) {
        return &m;
      }
    }
    return monitors.empty() ? nullptr : &monitors.front();
  }
};

// A Window whose calls read or change the state entry under its label, reaching it only through
// Shared.
class HeadlessDesktop::HeadlessWindow : public Window {
 public:
  HeadlessWindow(std::shared_ptr<Shared> shared, std::string label)
      : shared_(std::move(shared)), label_(std::move(label)) {}

  const std::string& label() const override { return label_; }

  Status show() override {
    return change([](HeadlessWindowState& s) { s.visible = true; });
  }
  Status hide() override {
    return change([](HeadlessWindowState& s) { s.visible = false; });
  }
  Status set_focus() override {
    return change([](HeadlessWindowState& s) { s.focused = true; });
  }
  Status minimize() override {
    return change([](HeadlessWindowState& s) { s.minimized = true; });
  }
  Status unminimize() override {
    return change([](HeadlessWindowState& s) { s.minimized = false; });
  }
  Status center() override {
    std::lock_guard<std::mutex> lock(shared_->mu);
    HeadlessWindowState* s = live();
    if (s == nullptr) return gone();
    // Centers on the work area of the monitor at the window's current position, not always on the
    // first monitor.
    if (const MonitorInfo* m = shared_->monitor_at(s->position)) center_on(*s, *m);
    return {};
  }
  Status destroy() override {
    std::lock_guard<std::mutex> lock(shared_->mu);
    HeadlessWindowState* s = live();
    if (s == nullptr) return gone();
    s->destroyed = true;
    // The state entry is kept and marked destroyed, so window_state() still reports it, and every
    // later call on this handle fails as gone.
    shared_->windows.remove(label_);
    return {};
  }
  Status close() override {
    // Only counts requests; the window is neither hidden nor destroyed.
    return change([](HeadlessWindowState& s) { ++s.close_requests; });
  }
  Status set_size(LogicalSize size) override {
    // Always scale 1.0, whatever the scale factor of the monitor under the window.
    return change([&](HeadlessWindowState& s) { s.inner_size = to_physical(size, 1.0); });
  }
  Status set_inner_size_physical(PhysicalSize size) override {
    return change([&](HeadlessWindowState& s) { s.inner_size = size; });
  }
  Status set_position(PhysicalPosition p) override {
    return change([&](HeadlessWindowState& s) {
      if (s.move_limits) {
        // With limits 0..500 and fixed_y 40, a request for (800, 10) is stored as (500, 40).
        p = {std::clamp(p.x, s.move_limits->min_x, s.move_limits->max_x), s.move_limits->fixed_y};
      }
      s.position = p;
    });
  }
  Status set_always_on_top(bool on) override {
    return change([&](HeadlessWindowState& s) {
      s.always_on_top = on;
      // Top and bottom exclude each other: turning one on clears the other, while turning one off
      // leaves the other as it was.
      if (on) s.always_on_bottom = false;
    });
  }
  Status set_always_on_bottom(bool on) override {
    return change([&](HeadlessWindowState& s) {
      s.always_on_bottom = on;
      if (on) s.always_on_top = false;
    });
  }
  Status start_dragging() override {
    return change([](HeadlessWindowState& s) { ++s.drags; });
  }
  Status toggle_maximize() override {
    // Records nothing, but still fails once the window is gone.
    return change([](HeadlessWindowState&) {});
  }
  Status set_move_limits(std::optional<MoveLimits> limits) override {
    return change([&](HeadlessWindowState& s) { s.move_limits = limits; });
  }
  Status keep_shown() override {
    return change([](HeadlessWindowState& s) { s.kept_shown = true; });
  }

  Result<PhysicalSize> inner_size() override {
    return read<PhysicalSize>([](const HeadlessWindowState& s) { return s.inner_size; });
  }
  // There is no frame, so the outer and inner sizes and positions are the same.
  Result<PhysicalSize> outer_size() override { return inner_size(); }
  Result<PhysicalPosition> inner_position() override { return outer_position(); }
  Result<PhysicalPosition> outer_position() override {
    return read<PhysicalPosition>([](const HeadlessWindowState& s) { return s.position; });
  }
  Result<double> scale_factor() override {
    std::lock_guard<std::mutex> lock(shared_->mu);
    HeadlessWindowState* s = live();
    if (s == nullptr) return gone();
    const MonitorInfo* m = shared_->monitor_at(s->position);
    // Taken from the monitor at the window's position; 1.0 when there are no monitors.
    return m ? m->scale_factor : 1.0;
  }
  Result<std::optional<MonitorInfo>> current_monitor() override {
    std::lock_guard<std::mutex> lock(shared_->mu);
    HeadlessWindowState* s = live();
    if (s == nullptr) return gone();
    const MonitorInfo* m = shared_->monitor_at(s->position);
    return m ? std::optional<MonitorInfo>(*m) : std::nullopt;
  }
  Result<std::optional<MonitorInfo>> primary_monitor() override {
    std::lock_guard<std::mutex> lock(shared_->mu);
    if (live() == nullptr) return gone();
    // The first monitor in the list counts as primary.
    if (shared_->monitors.empty()) return std::optional<MonitorInfo>();
    return std::optional<MonitorInfo>(shared_->monitors.front());
  }
  Result<bool> is_visible() override {
    return read<bool>([](const HeadlessWindowState& s) { return s.visible; });
  }
  Result<bool> is_minimized() override {
    return read<bool>([](const HeadlessWindowState& s) { return s.minimized; });
  }
  Result<uint64_t> native_handle() override {
    return read<uint64_t>([this](const HeadlessWindowState&) {
      // A hash of the label with its low bit set, so it is never zero and is the same for two
      // windows with the same label.
      return static_cast<uint64_t>(std::hash<std::string>()(label_) | 1);
    });
  }

  static void center_on(HeadlessWindowState& s, const MonitorInfo& m) {
    const auto& area = m.work_area;
    // Integer halves: an 800x600 window on the default work area (0, 0, 1920x1040) goes to (560,
    // 220), and a window larger than the area gets a negative offset.
    s.position = {area.position.x + (area.size.width - s.inner_size.width) / 2,
                  area.position.y + (area.size.height - s.inner_size.height) / 2};
  }

 private:
  // REQUIRES: shared_->mu held
  HeadlessWindowState* live() {
    auto it = shared_->states.find(label_);
    // An unknown label and a destroyed one look the same to callers.
    if (it == shared_->states.end() || it->second.destroyed) return nullptr;
    return &it->second;
  }
  Error gone() const { return window_gone_error(label_); }

  template <typename F>
  Status change(F&& f) {
    // The lock covers both the lookup and the change, so no other call sees the state halfway
    // changed.
    std::lock_guard<std::mutex> lock(shared_->mu);
    HeadlessWindowState* s = live();
    if (s == nullptr) return gone();
    f(*s);
    return {};
  }
  template <typename T, typename F>
  Result<T> read(F&& f) {
    std::lock_guard<std::mutex> lock(shared_->mu);
    HeadlessWindowState* s = live();
    if (s == nullptr) return gone();
    return f(*s);
  }

  std::shared_ptr<Shared> shared_;
  std::string label_;
};

HeadlessDesktop::HeadlessDesktop(std::FILE* print_to)
    : shared_(std::make_shared<Shared>()), print_to_(print_to), ui_(std::make_unique<CallPool>(1)) {
  // Starts with one monitor at the origin; set_monitors() replaces it.
  MonitorInfo m;
  m.name = "headless";
  m.bounds = {{0, 0}, {1920, 1080}};
  m.work_area = {{0, 0}, {1920, 1040}};
  shared_->monitors.push_back(m);
}

HeadlessDesktop::~HeadlessDesktop() {
  ui_.reset();  // runs what was posted first
  // Windows hold the shared state, so handles kept by callers stay valid and keep answering.
  std::lock_guard<std::mutex> lock(shared_->mu);
  // Only the registry is emptied; window states stay in Shared, so get_window() no longer finds a
  // window while an existing handle still reads its state.
  shared_->windows.clear();
}

void HeadlessDesktop::emit(std::string_view name, std::string_view payload_json) {
  std::lock_guard<std::mutex> lock(shared_->mu);
  shared_->events.push_back({std::string(name), std::string(payload_json)});
  // Printing happens under mu, so lines from concurrent emits never interleave; each line is
  // flushed at once.
  if (print_to_ != nullptr) {
    std::string line = event_line(name, payload_json);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), print_to_);
    std::fflush(print_to_);
  }
  shared_->changed.notify_all();
}

std::shared_ptr<Window> HeadlessDesktop::get_window(std::string_view label) {
  return shared_->windows.find(label);
}

Result<std::shared_ptr<Window>> HeadlessDesktop::create_window(const WindowOptions& options) {
  std::lock_guard<std::mutex> lock(shared_->mu);
  // A taken label fails here, before the states map is touched.
  ZV_RETURN_IF_ERROR(shared_->windows.check_free(options.label));
  HeadlessWindowState s;
  s.options = options;
  s.inner_size = to_physical({options.width, options.height}, 1.0);
  // A missing x or y becomes 0.
  s.position = {options.x.value_or(0), options.y.value_or(0)};
  s.visible = options.visible;
  // A window that starts hidden is never focused.
  s.focused = options.visible && options.focused;
  s.always_on_top = options.always_on_top;
  s.always_on_bottom = options.always_on_bottom;
  if (options.center && !shared_->monitors.empty()) {
    HeadlessWindow::center_on(s, shared_->monitors.front());
  }
  // Assignment replaces any earlier state under this label, such as that of a destroyed window.
  shared_->states[options.label] = s;
  auto window = std::make_shared<HeadlessWindow>(shared_, options.label);
  ZV_RETURN_IF_ERROR(shared_->windows.add(window));
  return std::shared_ptr<Window>(window);
}

std::vector<std::string> HeadlessDesktop::window_labels() { return shared_->windows.labels(); }

void HeadlessDesktop::run_on_ui_thread(std::function<void()> task) { ui_->post(std::move(task)); }

void HeadlessDesktop::exit(int code) {
  std::lock_guard<std::mutex> lock(shared_->mu);
  // Only records the code and wakes waiters; nothing is stopped.
  shared_->exit_code = code;
  shared_->changed.notify_all();
}

std::vector<RecordedEvent> HeadlessDesktop::events() const {
  std::lock_guard<std::mutex> lock(shared_->mu);
  return shared_->events;
}

std::vector<RecordedEvent> HeadlessDesktop::events_named(std::string_view name) const {
  std::lock_guard<std::mutex> lock(shared_->mu);
  std::vector<RecordedEvent> out;
  for (const auto& e : shared_->events) {
    if (e.name == name) out.push_back(e);
  }
  return out;
}

// Only the events are dropped; window states and the exit code stay.
void HeadlessDesktop::clear() {
  std::lock_guard<std::mutex> lock(shared_->mu);
  shared_->events.clear();
}

bool HeadlessDesktop::wait_for(
    const std::function<bool(const std::vector<RecordedEvent>&)>& predicate,
    std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(shared_->mu);
  // The predicate runs under mu, first at once and then after each notify from emit() or exit();
  // the result is false when the timeout ends with it still false.
  return shared_->changed.wait_for(lock, timeout, [&] { return predicate(shared_->events); });
}

void HeadlessDesktop::set_monitors(std::vector<MonitorInfo> monitors) {
  std::lock_guard<std::mutex> lock(shared_->mu);
  // Windows are not moved and waiters are not woken; later monitor lookups use the new list, and
  // an empty list gives scale 1.0 and no current monitor.
  shared_->monitors = std::move(monitors);
}

std::optional<HeadlessWindowState> HeadlessDesktop::window_state(std::string_view label) const {
  std::lock_guard<std::mutex> lock(shared_->mu);
  auto it = shared_->states.find(label);
  if (it == shared_->states.end()) return std::nullopt;
  // Returns a copy, destroyed windows included.
  return it->second;
}

std::optional<int> HeadlessDesktop::exit_code() const {
  std::lock_guard<std::mutex> lock(shared_->mu);
  return shared_->exit_code;
}

}  // namespace zorvane::shell
