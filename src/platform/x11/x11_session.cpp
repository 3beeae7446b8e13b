#include "platform/x11/x11_session.h"

#include <poll.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace zorvane::platform::x11 {

namespace {

// Frees an XCB reply when it goes.
template <typename T>
struct Reply {
  T* p = nullptr;
  explicit Reply(T* reply) : p(reply) {}
  ~Reply() { std::free(p); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// Receives the error of a request with a reply and frees it at the end of the expression, so
// errors (a window gone meanwhile) never pile up in the connection's event queue.
struct DropError {
  xcb_generic_error_t* error = nullptr;
  ~DropError() { std::free(error); }
  operator xcb_generic_error_t**() { return &error; }  // NOLINT: implicit by design
};

enum AtomId : size_t {
  kClientListStacking,
  kSupportingWmCheck,
  kWmWindowType,
  kTypeDock,
  kTypeDesktop,
  kFrameExtents,
  kActiveWindow,
  kShowingDesktop,
  kWmState,
  kStateAbove,
  kStateHidden,
  kIcccmWmState,
  kAtomCount,
};

constexpr std::array<std::string_view, kAtomCount> kAtomNames = {
    "_NET_CLIENT_LIST_STACKING", "_NET_SUPPORTING_WM_CHECK",    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DOCK",  "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_FRAME_EXTENTS",
    "_NET_ACTIVE_WINDOW",        "_NET_SHOWING_DESKTOP",        "_NET_WM_STATE",
    "_NET_WM_STATE_ABOVE",       "_NET_WM_STATE_HIDDEN",        "WM_STATE",
};

// ICCCM WM_STATE value of an iconified window.
constexpr uint32_t kIconicState = 3;

// Requests are sent first and their replies collected afterwards, so a batch of reads costs
// one round trip to the X server, however many requests it holds.
class XcbSession : public DesktopSession {
 public:
  XcbSession(xcb_connection_t* conn, xcb_window_t root) : conn_(conn), root_(root) {
    std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies;
    for (size_t i = 0; i < kAtomCount; ++i) {
      cookies[i] = xcb_intern_atom(conn_, 0, static_cast<uint16_t>(kAtomNames[i].size()),
                                   kAtomNames[i].data());
    }
    for (size_t i = 0; i < kAtomCount; ++i) {
      Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(conn_, cookies[i], DropError()));
      atoms_[i] = r ? r->atom : XCB_ATOM_NONE;
    }
  }
  ~XcbSession() override { xcb_disconnect(conn_); }

  std::vector<DockWindow> dock_windows() override {
    const StackingCookies stacking_cookies = ask_stacking();
    std::vector<DockWindow> docks = docks_among(stacking(stacking_cookies));
    if (std::optional<ScreenRect> primary = primary_monitor()) {
      std::stable_partition(docks.begin(), docks.end(),
                            [&](const DockWindow& d) { return d.frame.overlaps(*primary); });
    }
    return docks;
  }

  std::vector<DockWindow> docks_above(uint64_t window, size_t limit) override {
    const StackingCookies stacking_cookies = ask_stacking();
    return docks_among(windows_above(stacking(stacking_cookies), window, limit));
  }

  std::optional<ManagedState> managed_state(uint64_t window) override {
    const StateCookies cookies = ask_state(static_cast<xcb_window_t>(window));
    return state_of(cookies);
  }

  std::optional<KeptWindow> kept_window(uint64_t window, size_t limit) override {
    // The stacking order is asked with the state, in the same round trip; it is only used
    // while the window is kept above.
    const StateCookies state_cookies = ask_state(static_cast<xcb_window_t>(window));
    const StackingCookies stacking_cookies = ask_stacking();
    std::optional<ManagedState> state = state_of(state_cookies);
    std::vector<xcb_window_t> order = stacking(stacking_cookies);
    if (!state) return std::nullopt;
    KeptWindow kept{*state, {}};
    if (state->above) kept.docks_above = docks_among(windows_above(order, window, limit));
    return kept;
  }

  bool desktop_is_foreground() override {
    if (std::optional<uint64_t> active = active_window()) {
      return has_type(static_cast<xcb_window_t>(*active), atoms_[kTypeDesktop]);
    }
    const std::vector<uint32_t> showing = values(root_, atoms_[kShowingDesktop], XCB_ATOM_CARDINAL);
    return !showing.empty() && showing[0] == 1;
  }

  std::optional<uint64_t> active_window() override {
    const std::vector<uint32_t> active = values(root_, atoms_[kActiveWindow], XCB_ATOM_WINDOW);
    if (active.empty() || active[0] == XCB_WINDOW_NONE) return std::nullopt;
    return active[0];
  }

  bool watch(uint64_t window) override {
    if (!root_watched_) {
      // Top-level windows mapped, moved and restacked, the screen resized, the window
      // manager's lists and the active window changed.
      select(root_, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                        XCB_EVENT_MASK_STRUCTURE_NOTIFY);
      root_watched_ = true;
    }
    const auto w = static_cast<xcb_window_t>(window);
    if (std::find(watched_.begin(), watched_.end(), w) == watched_.end()) {
      // Its WM_STATE and _NET_WM_STATE, its mapping and its geometry.
      select(w, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
      watched_.push_back(w);
    }
    return xcb_connection_has_error(conn_) == 0;
  }

  bool wait_for_change(std::chrono::milliseconds timeout, int wake_fd) override {
    if (take_events()) return true;
    // A broken connection tells of nothing more; its socket would stay readable for good.
    if (xcb_connection_has_error(conn_) != 0) {
      return DesktopSession::wait_for_change(timeout, wake_fd);
    }
    std::array<pollfd, 2> fds = {pollfd{xcb_get_file_descriptor(conn_), POLLIN, 0},
                                 pollfd{wake_fd, POLLIN, 0}};
    if (poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0) return false;
    return take_events();
  }

 private:
  // Every event waiting; true when one of them is a change (errors of requests are not).
  bool take_events() {
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
      if ((event->response_type & 0x7f) != 0) changed = true;
      std::free(event);
    }
    return changed;
  }

  void select(xcb_window_t w, uint32_t mask) {
    xcb_change_window_attributes(conn_, w, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn_);
  }

  // A property read in flight; `asked` is false when the property's atom is unknown.
  struct PropertyCookie {
    xcb_get_property_cookie_t cookie{};
    bool asked = false;
  };
  struct FrameCookies {
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    PropertyCookie extents;
  };
  struct StateCookies {
    xcb_get_window_attributes_cookie_t attributes;
    FrameCookies frame;
    PropertyCookie icccm_state;
    PropertyCookie net_state;
  };
  // What tells the stacking order: the window manager's check window and its client list, and
  // the root's children for a screen without a window manager.
  struct StackingCookies {
    PropertyCookie check;
    PropertyCookie client_list;
    xcb_query_tree_cookie_t tree;
  };

  PropertyCookie ask_values(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    if (property == XCB_ATOM_NONE) return {};
    return {xcb_get_property(conn_, 0, w, property, type, 0, 4096), true};
  }

  // The 32-bit values of the property; empty when it is missing, of another format, or the
  // window is gone.
  std::vector<uint32_t> values_of(const PropertyCookie& asked) {
    std::vector<uint32_t> out;
    if (!asked.asked) return out;
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(conn_, asked.cookie, DropError()));
    if (!r || r->format != 32) return out;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r.p));
    const int n = xcb_get_property_value_length(r.p) / 4;
    out.assign(data, data + n);
    return out;
  }

  // A property of `type` (any type with XCB_ATOM_ANY), in a round trip of its own.
  std::vector<uint32_t> values(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    return values_of(ask_values(w, property, type));
  }

  FrameCookies ask_frame(xcb_window_t w) {
    return {xcb_get_geometry(conn_, w), xcb_translate_coordinates(conn_, w, root_, 0, 0),
            ask_values(w, atoms_[kFrameExtents], XCB_ATOM_CARDINAL)};
  }

  // The window's rectangle in root coordinates with its border and the frame the window
  // manager put around it. Every reply is collected, also after a failed one.
  std::optional<ScreenRect> frame_of(const FrameCookies& asked) {
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(conn_, asked.geometry, DropError()));
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(conn_, asked.origin, DropError()));
    const std::vector<uint32_t> e = values_of(asked.extents);
    if (!geometry || !origin) return std::nullopt;
    std::array<int32_t, 4> extents = {0, 0, 0, 0};  // left, right, top, bottom
    if (e.size() >= 4) {
      for (size_t i = 0; i < 4; ++i) extents[i] = static_cast<int32_t>(e[i]);
    }
    const int32_t border = geometry->border_width;
    const int32_t x = origin->dst_x;
    const int32_t y = origin->dst_y;
    return ScreenRect{x - border - extents[0], y - border - extents[2],
                      x + geometry->width + border + extents[1],
                      y + geometry->height + border + extents[3]};
  }

  bool viewable(xcb_get_window_attributes_cookie_t asked) {
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(conn_, asked, DropError()));
    return attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  StateCookies ask_state(xcb_window_t w) {
    return {xcb_get_window_attributes(conn_, w), ask_frame(w),
            ask_values(w, atoms_[kIcccmWmState], atoms_[kIcccmWmState]),
            ask_values(w, atoms_[kWmState], XCB_ATOM_ATOM)};
  }

  std::optional<ManagedState> state_of(const StateCookies& asked) {
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(conn_, asked.attributes, DropError()));
    std::optional<ScreenRect> frame = frame_of(asked.frame);
    const std::vector<uint32_t> icccm = values_of(asked.icccm_state);
    const std::vector<uint32_t> net = values_of(asked.net_state);
    if (!attrs || !frame) return std::nullopt;
    ManagedState state;
    state.mapped = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    state.frame = *frame;
    state.iconified = !icccm.empty() && icccm[0] == kIconicState;
    for (uint32_t atom : net) {
      if (atom == atoms_[kStateHidden]) state.iconified = true;
      if (atom == atoms_[kStateAbove]) state.above = true;
    }
    return state;
  }

  StackingCookies ask_stacking() {
    return {ask_values(root_, atoms_[kSupportingWmCheck], XCB_ATOM_WINDOW),
            ask_values(root_, atoms_[kClientListStacking], XCB_ATOM_WINDOW),
            xcb_query_tree(conn_, root_)};
  }

  // Top-level windows from the bottom of the stack to the top: the window manager's list when
  // one runs (its check window names itself) and keeps one, else the root's children.
  std::vector<xcb_window_t> stacking(const StackingCookies& asked) {
    const std::vector<uint32_t> check = values_of(asked.check);
    const std::vector<uint32_t> list = values_of(asked.client_list);
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn_, asked.tree, DropError()));
    if (!check.empty() && !list.empty()) {
      const std::vector<uint32_t> self =
          values(check[0], atoms_[kSupportingWmCheck], XCB_ATOM_WINDOW);
      if (!self.empty() && self[0] == check[0]) return {list.begin(), list.end()};
    }
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.p);
    return {children, children + xcb_query_tree_children_length(tree.p)};
  }

  // The windows stacked above `window` in `order`, nearest first, at most `limit`; empty when
  // `window` is not in it.
  static std::vector<xcb_window_t> windows_above(const std::vector<xcb_window_t>& order,
                                                 uint64_t window, size_t limit) {
    auto it = std::find(order.begin(), order.end(), static_cast<xcb_window_t>(window));
    if (it == order.end()) return {};
    return {it + 1, it + 1 + std::min<size_t>(limit, order.end() - it - 1)};
  }

  bool has_type(xcb_window_t w, xcb_atom_t type) {
    if (type == XCB_ATOM_NONE) return false;
    const std::vector<uint32_t> types = values(w, atoms_[kWmWindowType], XCB_ATOM_ATOM);
    return std::find(types.begin(), types.end(), type) != types.end();
  }

  // The mapped docks among `windows`, in their order: the types of all of them in one round
  // trip, then the map state and frame of the docks in another.
  std::vector<DockWindow> docks_among(const std::vector<xcb_window_t>& windows) {
    std::vector<DockWindow> docks;
    if (atoms_[kTypeDock] == XCB_ATOM_NONE) return docks;
    std::vector<xcb_get_property_cookie_t> type_cookies;
    type_cookies.reserve(windows.size());
    for (xcb_window_t w : windows) {
      type_cookies.push_back(
          xcb_get_property(conn_, 0, w, atoms_[kWmWindowType], XCB_ATOM_ATOM, 0, 64));
    }
    std::vector<xcb_window_t> typed_docks;
    for (size_t i = 0; i < windows.size(); ++i) {
      Reply<xcb_get_property_reply_t> r(
          xcb_get_property_reply(conn_, type_cookies[i], DropError()));
      if (!r || r->format != 32) continue;
      const auto* types = static_cast<const uint32_t*>(xcb_get_property_value(r.p));
      const int n = xcb_get_property_value_length(r.p) / 4;
      if (std::find(types, types + n, atoms_[kTypeDock]) != types + n) {
        typed_docks.push_back(windows[i]);
      }
    }
    struct DockCookies {
      xcb_get_window_attributes_cookie_t attributes;
      FrameCookies frame;
    };
    std::vector<DockCookies> dock_cookies;
    dock_cookies.reserve(typed_docks.size());
    for (xcb_window_t w : typed_docks) {
      dock_cookies.push_back({xcb_get_window_attributes(conn_, w), ask_frame(w)});
    }
    for (size_t i = 0; i < typed_docks.size(); ++i) {
      const bool mapped = viewable(dock_cookies[i].attributes);
      std::optional<ScreenRect> frame = frame_of(dock_cookies[i].frame);
      if (mapped && frame) docks.push_back(DockWindow{typed_docks[i], *frame});
    }
    return docks;
  }

  std::optional<ScreenRect> primary_monitor() {
    Reply<xcb_randr_get_monitors_reply_t> r(
        xcb_randr_get_monitors_reply(conn_, xcb_randr_get_monitors(conn_, root_, 1), DropError()));
    if (!r) return std::nullopt;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r.p); it.rem;
         xcb_randr_monitor_info_next(&it)) {
      const xcb_randr_monitor_info_t* m = it.data;
      if (m->primary) return ScreenRect{m->x, m->y, m->x + m->width, m->y + m->height};
    }
    return std::nullopt;
  }

  xcb_connection_t* conn_;
  const xcb_window_t root_;
  std::array<xcb_atom_t, kAtomCount> atoms_{};
  bool root_watched_ = false;
  std::vector<xcb_window_t> watched_;
};

}  // namespace

std::unique_ptr<DesktopSession> open_x11_session() {
  int screen_number = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
  if (conn == nullptr || xcb_connection_has_error(conn) != 0) {
    if (conn != nullptr) xcb_disconnect(conn);
    return nullptr;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (it.rem == 0) {
    xcb_disconnect(conn);
    return nullptr;
  }
  return std::make_unique<XcbSession>(conn, it.data->root);
}

}  // namespace zorvane::platform::x11
