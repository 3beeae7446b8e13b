#include "taskbar/taskbar_monitor.h"

#include <chrono>

#include "platform/x11/keeper_pace.h"
#include "records/page_events.h"
#include "taskbar/drag_constraints.h"
#include "taskbar/monitor_data.h"
#include "taskbar/taskbar_placement.h"
#include "taskbar/taskbar_window.h"
#include "util/json_write.h"

namespace zorvane::taskbar {

namespace {

using platform::x11::KeeperPace;
using platform::x11::kKeeperPeriod;

constexpr std::string_view kNoScreenText = "无法识别监视器所在屏幕";
constexpr std::string_view kNoConstraintText = "任务栏监视器位置约束尚未初始化";
constexpr std::string_view kProtectionText = "无法初始化任务栏监视器窗口保护";

constexpr unsigned kKeeperPassesPerPlacement = 8;
// At most this many windows above the strip are looked at for a panel covering it.
constexpr size_t kStackingWalkLimit = 256;

ScreenRect rect_of(const shell::PhysicalRect& r) {
  return {r.position.x, r.position.y,
          static_cast<int32_t>(static_cast<int64_t>(r.position.x) + r.size.width),
          static_cast<int32_t>(static_cast<int64_t>(r.position.y) + r.size.height)};
}

std::vector<ScreenRect> taskbar_frames(platform::x11::DesktopSession* session) {
  std::vector<ScreenRect> frames;
  if (session == nullptr) return frames;
  for (const platform::x11::DockWindow& dock : session->dock_windows()) {
    frames.push_back(dock.frame);
  }
  return frames;
}

std::unique_ptr<platform::x11::DesktopSession> open_session(const TaskbarHost& host) {
  return host.open_session ? host.open_session() : nullptr;
}

std::string json_text(std::string_view text) {
  std::string out;
  json::Writer(out).string(text);
  return out;
}

Status place_with(const TaskbarHost& host, platform::x11::DesktopSession* session,
                  shell::Window& window, const records::AppSettings& settings, bool first) {
  // Both monitors are asked, so an error of either fails the placement.
  ZV_ASSIGN_OR_RETURN(std::optional<shell::MonitorInfo> current, window.current_monitor());
  ZV_ASSIGN_OR_RETURN(std::optional<shell::MonitorInfo> primary, window.primary_monitor());
  const std::optional<shell::MonitorInfo>& screen = current ? current : primary;
  if (!screen) return make_error(std::string(kNoScreenText));

  PlacementInput input;
  input.screen = rect_of(screen->bounds);
  input.scale = screen->scale_factor;
  input.taskbars = taskbar_frames(session);
  input.icons_centered = taskbar_icons_centered(*host.settings_source);
  const DragConstraint c = plan_constraint(input, settings);

  ZV_ASSIGN_OR_RETURN(uint64_t handle, window.native_handle());
  // The limits are in force before the window is resized or moved below.
  set_drag_constraint(handle, c);
  ZV_RETURN_IF_ERROR(window.set_move_limits(shell::MoveLimits{c.min_x, c.max_x(), c.fixed_y}));

  ZV_ASSIGN_OR_RETURN(shell::PhysicalSize inner, window.inner_size());
  const shell::PhysicalSize wanted{c.window_width, c.window_height};
  const bool size_changed = inner != wanted;
  if (size_changed) ZV_RETURN_IF_ERROR(window.set_inner_size_physical(wanted));

  ZV_ASSIGN_OR_RETURN(shell::PhysicalPosition now, window.outer_position());
  const int32_t x =
      target_x(c, default_x(c, input.icons_centered, input.scale), first, now.x, settings);
  const shell::PhysicalPosition target{x, c.fixed_y};
  if (now != target) ZV_RETURN_IF_ERROR(window.set_position(target));

  if (first || size_changed) host.desktop->emit(kMonitorOrientationEvent, "false");
  return {};
}

// Gives up the window after a failed protection: the error goes to the pages, the window and
// its constraint go away, and the next enabling sync builds a new one.
void abandon(shell::Desktop& desktop, shell::Window& window, const Error& error) {
  desktop.emit(kMonitorWindowErrorEvent, json_text(error.message));
  Result<uint64_t> handle = window.native_handle();
  (void)window.destroy();
  if (handle.ok()) remove_drag_constraint(*handle);
}

// UI thread: turns the placed, hidden window into the protected strip and shows it.
void protect_strip_window(shell::Desktop& desktop, const std::shared_ptr<shell::Window>& window) {
  auto fail = [&](const Error& e) { abandon(desktop, *window, e); };
  Result<uint64_t> handle = window->native_handle();
  if (!handle.ok()) return fail(handle.error());
  if (!window->keep_shown().ok()) return fail(make_error(std::string(kProtectionText)));
  if (Status above = window->set_always_on_top(true); !above.ok()) return fail(above.error());
  if (Status shown = window->show(); !shown.ok()) return fail(shown.error());
}

// Shows the window again when hidden or iconified and asks for keep-above again when it was
// dropped or a panel overlapping the strip is stacked above it. Failures are dropped.
// `handle` is the window's native handle, when it has one.
void keep_above_taskbar(shell::Window& window, std::optional<uint64_t> handle,
                        platform::x11::DesktopSession* session) {
  std::optional<platform::x11::KeptWindow> kept;
  if (session != nullptr && handle) kept = session->kept_window(*handle, kStackingWalkLimit);

  if (!kept) {
    Result<bool> minimized = window.is_minimized();
    if (minimized.ok() && *minimized) (void)window.unminimize();
    Result<bool> visible = window.is_visible();
    if (visible.ok() && !*visible) (void)window.show();
    return;
  }
  // The window system's own view, read on this thread: no trip to the UI thread.
  const platform::x11::ManagedState& state = kept->state;
  if (state.iconified) (void)window.unminimize();
  if (state.iconified || !state.mapped) (void)window.show();
  if (!state.above) {
    (void)window.set_always_on_top(true);
    return;
  }
  for (const platform::x11::DockWindow& dock : kept->docks_above) {
    if (dock.frame.overlaps(state.frame)) {
      (void)window.set_always_on_top(true);
      return;
    }
  }
}

// The native handle of the keeper's window, asked of the UI thread once per window: it stays
// the same for the window's life. No handle (yet) is asked again on the next pass.
class HandleOfWindow {
 public:
  std::optional<uint64_t> of(const std::shared_ptr<shell::Window>& window) {
    if (window != window_.lock() || !handle_) {
      window_ = window;
      Result<uint64_t> asked = window->native_handle();
      handle_ = asked.ok() && *asked != 0 ? std::optional<uint64_t>(*asked) : std::nullopt;
    }
    return handle_;
  }

 private:
  std::weak_ptr<shell::Window> window_;
  std::optional<uint64_t> handle_;
};

}  // namespace

Status place_taskbar_monitor(const TaskbarHost& host, shell::Window& window,
                             const records::AppSettings& settings, bool first_placement) {
  std::unique_ptr<platform::x11::DesktopSession> session = open_session(host);
  return place_with(host, session.get(), window, settings, first_placement);
}

Status sync_taskbar_monitor_window(const TaskbarHost& host, const records::AppSettings& settings) {
  shell::Desktop& desktop = *host.desktop;
  std::shared_ptr<shell::Window> window = desktop.get_window(kTaskbarMonitorLabel);
  if (!settings.taskbar_monitor_enabled) {
    if (window == nullptr) return {};
    Result<uint64_t> handle = window->native_handle();
    ZV_RETURN_IF_ERROR(window->destroy());
    if (handle.ok()) remove_drag_constraint(*handle);
    return {};
  }
  if (window != nullptr) return place_taskbar_monitor(host, *window, settings, false);

  ZV_ASSIGN_OR_RETURN(window, desktop.create_window(taskbar_monitor_window_options()));
  if (const std::optional<records::MonitorPosition>& saved = settings.taskbar_monitor_position) {
    ZV_RETURN_IF_ERROR(window->set_position({saved->x, saved->y}));
  }
  ZV_RETURN_IF_ERROR(place_taskbar_monitor(host, *window, settings, true));
  desktop.run_on_ui_thread([&desktop, window] { protect_strip_window(desktop, window); });
  return {};
}

Result<records::MonitorPosition> constrain_monitor_position(shell::Desktop& desktop, int32_t x,
                                                            int32_t y) {
  std::shared_ptr<shell::Window> window = desktop.get_window(kTaskbarMonitorLabel);
  if (window == nullptr) return records::MonitorPosition{x, y};
  ZV_ASSIGN_OR_RETURN(uint64_t handle, window->native_handle());
  std::optional<DragConstraint> c = lookup_drag_constraint(handle);
  if (!c) return make_error(std::string(kNoConstraintText));
  return records::MonitorPosition{c->clamp_x(x), c->fixed_y};
}

void run_taskbar_monitor_keeper(const TaskbarHost& host, const db::Database& database,
                                std::stop_token stop) {
  std::unique_ptr<platform::x11::DesktopSession> session = open_session(host);
  // The settings are read again only when the ledger changed since the last placement.
  MonitorLedger ledger(database.ledger_path);
  HandleOfWindow handles;
  KeeperPace pace(stop, kKeeperPassesPerPlacement);
  // While the session tells of changes to the window, a pass follows each change and nothing
  // is asked between changes; the placement comes every eight periods, but is left
  // out while the settings it last placed from hold and nothing changed on the screen.
  std::optional<uint64_t> watched;
  bool changed_since_placement = true;
  std::optional<records::AppSettings> placed_from;
  auto last_placement = std::chrono::steady_clock::now();
  unsigned pass = 0;
  while (std::optional<KeeperPace::Pass> why = pace.next(session.get(), watched.has_value())) {
    std::shared_ptr<shell::Window> window = host.desktop->get_window(kTaskbarMonitorLabel);
    if (window == nullptr) {
      watched.reset();
      pass = (pass + 1) % kKeeperPassesPerPlacement;
      continue;
    }
    const std::optional<uint64_t> handle = handles.of(window);
    if (handle != watched) {
      if (!session) session = open_session(host);
      watched = session && handle && session->watch(*handle) ? handle : std::nullopt;
      changed_since_placement = true;
    }
    if (*why == KeeperPace::Pass::kChange) changed_since_placement = true;

    const bool placement_due = *why == KeeperPace::Pass::kPeriod
                                   ? pass == kKeeperPassesPerPlacement - 1
                                   : *why == KeeperPace::Pass::kIdle ||
                                         std::chrono::steady_clock::now() - last_placement >=
                                             kKeeperPeriod * kKeeperPassesPerPlacement;
    if (placement_due) {
      last_placement = std::chrono::steady_clock::now();
      if (!session) session = open_session(host);
      if (Result<records::AppSettings> settings = ledger.settings(); settings.ok()) {
        if ((!watched || changed_since_placement || placed_from != *settings) &&
            place_with(host, session.get(), *window, *settings, false).ok()) {
          changed_since_placement = false;
          placed_from = *settings;
        }
      }
    }
    if (!watched || *why != KeeperPace::Pass::kIdle)
      keep_above_taskbar(*window, handle, session.get());
    pass = (pass + 1) % kKeeperPassesPerPlacement;
  }
}

}  // namespace zorvane::taskbar
