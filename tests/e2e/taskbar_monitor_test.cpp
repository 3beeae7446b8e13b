// The taskbar monitor strip in the real GTK/WebKitGTK window under Xvfb: it lands on a panel
// (a dock window the test makes) or on the fallback band, a pointer drag moves it sideways
// only and clamped, a move made by another client is corrected, an unmap or iconify is undone,
// a click never activates it, and the page's width factor matches the window. Run once on a
// bare X server and once under openbox (ZORVANE_TEST_WM), which also checks keep-above and the
// keeper lifting the strip over a panel stacked above it. The desktop-layer keeper and the
// session's desktop test run against a window of type DESKTOP the test makes and the window
// manager's show desktop; under openbox a maximize of the workspace is undone.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <initializer_list>
#include <thread>

#include "app/app_windows.h"
#include "app/desktop_layer_keeper.h"
#include "page_shell.h"
#include "platform/x11/x11_session.h"
#include "shell/app_context.h"
#include "shell/gtk/gtk_desktop.h"
#include "shell/gtk/test_peer.h"
#include "taskbar/taskbar_monitor.h"
#include "taskbar/taskbar_window.h"
#include "testing/testing.h"
#include "util/rfc3339.h"
#include "x_pointer.h"

// Xlib last: its macros (Status, None, Bool) would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#undef Status

namespace zorvane::taskbar {
namespace {

using namespace std::chrono_literals;
using shell::PhysicalPosition;
using shell::PhysicalSize;

// Generous: a page drawn on the GPU compositor renders slowly on a loaded machine without one.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s) {
  return testing::eventually(condition, timeout);
}

// The openbox build names its suites apart, so both builds' tests can be listed together.
#ifndef ZORVANE_STRIP_SUITE_SUFFIX
#define ZORVANE_STRIP_SUITE_SUFFIX Bare
#endif
#define ZV_SUITE_(name, suffix) name##suffix
#define ZV_SUITE(name, suffix) ZV_SUITE_(name, suffix)
#define TaskbarStripTest ZV_SUITE(TaskbarStripTest, ZORVANE_STRIP_SUITE_SUFFIX)
#define X11SessionTest ZV_SUITE(X11SessionTest, ZORVANE_STRIP_SUITE_SUFFIX)
#define DesktopLayerKeeperTest ZV_SUITE(DesktopLayerKeeperTest, ZORVANE_STRIP_SUITE_SUFFIX)
#define WindowManagerRequestTest ZV_SUITE(WindowManagerRequestTest, ZORVANE_STRIP_SUITE_SUFFIX)

bool under_window_manager() { return std::getenv("ZORVANE_TEST_WM") != nullptr; }

// The monitor data the strip polls: a live quota and a fresh sample with every metric.
class MonitorDispatcher : public shell::CommandDispatcher {
 public:
  bool dispatch(shell::Call& call) override {
    if (call.command == "get_monitor_data") {
      // A stale sample was taken a minute ago.
      const std::string now = rfc3339::format_utc_offset(
          rfc3339::now() - (stale.load() ? std::chrono::minutes(1) : std::chrono::minutes(0)));
      call.reply->resolve(
          R"({"usage":{"observedAt":"2026-05-04T08:00:00Z","source":"app-server","limitId":null,)"
          R"("limitName":null,"planType":"plus","primary":{"scope":"primary","usedPercent":28.0,)"
          R"("remainingPercent":72.0,"windowMinutes":300,"resetsAt":0},"secondary":{"scope":)"
          R"("secondary","usedPercent":55.0,"remainingPercent":45.0,"windowMinutes":10080,)"
          R"("resetsAt":0}},"available":true,"appearance":")" +
          appearance +
          R"(","allowDragging":true,"vertical":false,"performanceMonitorEnabled":true,)"
          R"("performanceMetrics":{"cpu":true,"memory":true,"disk":true,"network":true},)"
          R"("performance":{"sampledAt":")" +
          now + R"(","cpuPercent":)" + std::to_string(cpu.load()) +
          R"(,"memoryPercent":64.0,"diskPercent":18.0,"uploadBytesPerSecond":)" +
          std::to_string(upload.load()) + R"(,"downloadBytesPerSecond":2400000.0,"errors":{}}})");
      return true;
    }
    if (call.command == "save_monitor_position") {
      call.reply->resolve("null");
      return true;
    }
    return false;
  }
  std::string appearance = "modern";
  // The readings of each answer, changed by the picture test while the strip polls.
  std::atomic<double> cpu = 32.0;
  std::atomic<double> upload = 128000.0;
  std::atomic<bool> stale = false;
};

// One desktop per test process, its loop on a thread of its own (see window_test.cpp).
class Shell : public ::testing::Environment {
 public:
  static Shell* instance;

  void SetUp() override {
    if (under_window_manager()) {
      ASSERT_TRUE(eventually(
          [] {
            auto s = platform::x11::open_x11_session();
            return s != nullptr && window_manager_running();
          },
          20s))
          << "no window manager came up";
    }
    Status opened = shell::gtk::open_test_desktop(context_, desktop_);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    dispatcher = std::make_shared<MonitorDispatcher>();
    desktop_->set_dispatcher(dispatcher);
    std::promise<void> ready;
    auto ready_future = ready.get_future();
    loop_ = std::thread([this, &ready] {
      desktop_->run([&ready](shell::gtk::GtkDesktop&) {
        ready.set_value();
        return Status();
      });
      loop_done_.set_value();
      std::promise<void>().get_future().wait();
    });
    ASSERT_EQ(ready_future.wait_for(60s), std::future_status::ready);
  }

  void TearDown() override {
    if (desktop_ == nullptr) return;
    desktop_->exit(0);
    EXPECT_EQ(loop_done_.get_future().wait_for(60s), std::future_status::ready);
    loop_.detach();
  }

  static bool window_manager_running();

  shell::gtk::GtkDesktop& desktop() { return *desktop_; }
  std::string js(const std::string& body) {
    Result<std::string> r = shell::gtk::GtkDesktopTestPeer(*desktop_).evaluate(
        kTaskbarMonitorLabel, "return await (async () => {" + body + "})();", 5s);
    return r.ok() ? r.value() : "<error: " + r.error().message + ">";
  }
  Status snapshot(const std::string& path) {
    return shell::gtk::GtkDesktopTestPeer(*desktop_).snapshot_png(kTaskbarMonitorLabel, path);
  }

  std::shared_ptr<MonitorDispatcher> dispatcher;

 private:
  std::unique_ptr<shell::AppContext> context_;
  std::unique_ptr<shell::gtk::GtkDesktop> desktop_;
  std::thread loop_;
  std::promise<void> loop_done_;
};

Shell* Shell::instance = static_cast<Shell*>(::testing::AddGlobalTestEnvironment(new Shell));

// The test's own X connection: panels and desktop windows it makes, and what another client
// would do to the strip. One connection serves the whole process, so a window made by a later
// test never gets the id of one an earlier test destroyed: a window manager still letting go of
// the old window would otherwise move the new one to the old one's place.
class X {
 public:
  X() : d_(shared_display()), root_(DefaultRootWindow(d_)) {}
  ~X() {
    for (Window w : made_) XDestroyWindow(d_, w);
    XSync(d_, False);
  }
  Atom atom(const char* name) { return XInternAtom(d_, name, False); }

  // A mapped top-level window of `type` (an EWMH window type name) at the given rectangle.
  Window make(const char* type, int x, int y, int w, int h) {
    XSetWindowAttributes a{};
    a.background_pixel = 0x303030;
    Window win = XCreateWindow(d_, root_, x, y, w, h, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWBackPixel, &a);
    Atom t = atom(type);
    XChangeProperty(d_, win, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&t), 1);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    XSetWMNormalHints(d_, win, &hints);
    XMapWindow(d_, win);
    XSync(d_, False);
    made_.push_back(win);
    return win;
  }
  void destroy(Window w) {
    XDestroyWindow(d_, w);
    made_.erase(std::remove(made_.begin(), made_.end(), w), made_.end());
    XSync(d_, False);
  }
  void set_root_window_property(const char* name, Atom type, long value, bool present = true) {
    if (!present) {
      XDeleteProperty(d_, root_, atom(name));
    } else {
      XChangeProperty(d_, root_, atom(name), type, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&value), 1);
    }
    XSync(d_, False);
  }
  void move(Window w, int x, int y) {
    XMoveWindow(d_, w, x, y);
    XSync(d_, False);
  }
  void unmap(Window w) {
    XUnmapWindow(d_, w);
    XSync(d_, False);
  }
  // Asks the window manager to activate `w`, as a pager does.
  void activate(Window w) { send_to_window_manager(w, "_NET_ACTIVE_WINDOW", {2, CurrentTime}); }
  // Asks the window manager to show the desktop (`on`) or the windows again, as a pager does.
  void show_desktop(bool on) {
    send_to_window_manager(root_, "_NET_SHOWING_DESKTOP", {on ? 1 : 0});
  }
  // Asks the window manager to maximize `w` both ways, as `wmctrl -b add,...` does.
  void maximize(Window w) {
    send_to_window_manager(w, "_NET_WM_STATE",
                           {1,  // add
                            static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_VERT")),
                            static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_HORZ")), 2});
  }
  // A client message about `w` to the window manager, as pagers and wmctrl send them.
  void send_to_window_manager(Window w, const char* type, std::initializer_list<long> data) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    int i = 0;
    for (long value : data) e.xclient.data.l[i++] = value;
    XSendEvent(d_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d_, False);
  }
  // Whether the window manager's _NET_WM_STATE of `w` holds `state`.
  bool has_state(Window w, const char* state) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(d_, w, atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format, &n,
                           &after, &data) == Success &&
        data != nullptr) {
      auto* atoms = reinterpret_cast<unsigned long*>(data);
      for (unsigned long i = 0; i < n; ++i) found = found || atoms[i] == atom(state);
      XFree(data);
    }
    return found;
  }
  // Splits the screen into two RandR monitors, the left one primary; false when the server
  // cannot.
  bool split_screen() {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(d_, &event, &error) || !XRRQueryVersion(d_, &major, &minor) ||
        major * 100 + minor < 105) {
      return false;
    }
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d_, root_);
    if (res == nullptr || res->noutput == 0) return false;
    RROutput output = res->outputs[0];
    XRRMonitorInfo left{};
    left.name = atom("ZV-LEFT");
    left.primary = True;
    left.width = 960;
    left.height = 1080;
    left.mwidth = 254;
    left.mheight = 286;
    left.outputs = &output;
    left.noutput = 1;
    XRRMonitorInfo right = left;
    right.name = atom("ZV-RIGHT");
    right.primary = False;
    right.x = 960;
    right.outputs = nullptr;
    right.noutput = 0;
    XRRSetMonitor(d_, root_, &left);
    XRRSetMonitor(d_, root_, &right);
    XSync(d_, False);
    XRRFreeScreenResources(res);
    return true;
  }
  std::string monitors() {
    int n = 0;
    XRRMonitorInfo* m = XRRGetMonitors(d_, root_, False, &n);
    std::string out;
    for (int i = 0; i < n; ++i) {
      out +=
          std::to_string(m[i].x) + "+" + std::to_string(m[i].width) + (m[i].primary ? "p " : " ");
    }
    if (m != nullptr) XRRFreeMonitors(m);
    return out;
  }
  // Connects a second RandR output as a monitor right of the first (both 1920x1080, the
  // first primary); false when the server has no second output (Xvfb has one per screen).
  bool connect_second_monitor() {
    XRRScreenResources* res = XRRGetScreenResources(d_, root_);
    if (res == nullptr) return false;
    RRMode mode = 0;
    for (int i = 0; i < res->nmode; ++i) {
      if (res->modes[i].width == 1920 && res->modes[i].height == 1080) mode = res->modes[i].id;
    }
    const bool can = res->noutput >= 2 && res->ncrtc >= 2 && mode != 0;
    if (can) {
      XRRAddOutputMode(d_, res->outputs[1], mode);
      XRRSetScreenSize(d_, root_, 3840, 1080, 1016, 286);
      XRRSetCrtcConfig(d_, res, res->crtcs[1], CurrentTime, 1920, 0, mode, RR_Rotate_0,
                       &res->outputs[1], 1);
      XRRSetOutputPrimary(d_, root_, res->outputs[0]);
      XSync(d_, False);
      // The output counts as connected from its first mode on, but only a probe (what a
      // hot-plug makes the system do) tells the clients, GDK among them.
      XRRFreeScreenResources(XRRGetScreenResources(d_, root_));
    }
    XRRFreeScreenResources(res);
    return can;
  }
  void disconnect_second_monitor() {
    XRRScreenResources* res = XRRGetScreenResources(d_, root_);
    XRRSetCrtcConfig(d_, res, res->crtcs[1], CurrentTime, 0, 0, 0, RR_Rotate_0, nullptr, 0);
    XRRSetScreenSize(d_, root_, 1920, 1080, 508, 286);
    XSync(d_, False);
    XRRFreeScreenResources(res);
  }
  void join_screen() {
    XRRDeleteMonitor(d_, root_, atom("ZV-RIGHT"));
    XRRDeleteMonitor(d_, root_, atom("ZV-LEFT"));
    XSync(d_, False);
  }

  void click(int x, int y) {
    XTestFakeMotionEvent(d_, -1, x, y, 0);
    XTestFakeButtonEvent(d_, 1, True, 0);
    XSync(d_, False);
    std::this_thread::sleep_for(50ms);
    XTestFakeButtonEvent(d_, 1, False, 0);
    XSync(d_, False);
  }
  Window focus() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(d_, &w, &revert);
    return w;
  }
  // The input focus is on `w` or on one of its children (GDK focuses a child window of its own).
  bool focus_within(Window w) {
    for (Window at = focus(); at != 0 && at != PointerRoot && at != root_;) {
      if (at == w) return true;
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned int n = 0;
      if (XQueryTree(d_, at, &root, &parent, &children, &n) == 0) return false;
      if (children != nullptr) XFree(children);
      at = parent;
    }
    return false;
  }
  // The index of `w` in _NET_CLIENT_LIST_STACKING (bottom first), or -1.
  int stacking_index(Window w) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    int index = -1;
    if (XGetWindowProperty(d_, root_, atom("_NET_CLIENT_LIST_STACKING"), 0, 1024, False, XA_WINDOW,
                           &type, &format, &n, &after, &data) == Success &&
        data != nullptr) {
      auto* list = reinterpret_cast<unsigned long*>(data);
      for (unsigned long i = 0; i < n; ++i) {
        if (list[i] == w) index = static_cast<int>(i);
      }
      XFree(data);
    }
    return index;
  }

 private:
  static Display* shared_display() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
  }

  Display* d_;
  Window root_;
  std::vector<Window> made_;
};

bool Shell::window_manager_running() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool running = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                    &format, &n, &after, &data) == Success &&
                 n == 1;
  if (data != nullptr) XFree(data);
  XCloseDisplay(d);
  return running;
}

class TaskbarStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.desktop = &desktop_;
    host_.open_session = [] { return platform::x11::open_x11_session(); };
  }
  void TearDown() override {
    keeper_ = {};
    records::AppSettings off;
    off.taskbar_monitor_enabled = false;
    EXPECT_TRUE(sync_taskbar_monitor_window(host_, off).ok());
  }

  // Builds the strip and waits until it is shown where the placement put it.
  std::shared_ptr<shell::Window> open_strip(const records::AppSettings& settings = {}) {
    Status s = sync_taskbar_monitor_window(host_, settings);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message);
    std::shared_ptr<shell::Window> w = desktop_.get_window(kTaskbarMonitorLabel);
    EXPECT_TRUE(w != nullptr && eventually([&] { return mapped(*w); }));
    return w;
  }
  bool mapped(shell::Window& w) {
    auto state = session_->managed_state(*w.native_handle());
    return state && state->mapped && !state->iconified;
  }
  PhysicalPosition position(shell::Window& w) { return w.outer_position().value_or({-1, -1}); }
  // A panel along the bottom of the screen, once the session sees it.
  Window make_panel() {
    const Window panel = x_.make("_NET_WM_WINDOW_TYPE_DOCK", 0, 1032, 1920, 48);
    EXPECT_TRUE(eventually([&] {
      for (const auto& dock : session_->dock_windows()) {
        if (dock.id == panel) return true;
      }
      return false;
    }));
    return panel;
  }
  // The monitors GDK knows, asked on the UI thread.
  int desktop_monitors() {
    auto count = std::make_shared<std::promise<int>>();
    std::future<int> answer = count->get_future();
    desktop_.run_on_ui_thread(
        [count] { count->set_value(gdk_display_get_n_monitors(gdk_display_get_default())); });
    return answer.wait_for(5s) == std::future_status::ready ? answer.get() : -1;
  }
  // The keeper runs until TearDown, past the test body: it keeps its own copy of the ledger's
  // handle rather than one of the body's locals.
  void start_keeper(db::Database database) {
    keeper_ = std::jthread([this, database = std::move(database)](std::stop_token stop) {
      run_taskbar_monitor_keeper(host_, database, stop);
    });
  }

  shell::gtk::GtkDesktop& desktop_ = Shell::instance->desktop();
  TaskbarHost host_;
  std::unique_ptr<platform::x11::DesktopSession> session_ = platform::x11::open_x11_session();
  X x_;
  std::jthread keeper_;
};

TEST_F(TaskbarStripTest, LandsOnThePanelOrTheFallbackBand) {
  const Window panel = make_panel();
  ASSERT_FALSE(session_->dock_windows().empty());
  EXPECT_EQ(session_->dock_windows()[0].frame, (platform::x11::ScreenRect{0, 1032, 1920, 1080}));
  auto strip = open_strip();
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(eventually([&] { return position(*strip) == PhysicalPosition{16, 1032}; }));
  EXPECT_EQ(*strip->inner_size(), (PhysicalSize{360, 48}));
  EXPECT_EQ(session_->managed_state(*strip->native_handle())->frame,
            (platform::x11::ScreenRect{16, 1032, 376, 1080}));
  // The page is laid out for exactly this width: factor x height = the window's width.
  EXPECT_TRUE(eventually([&] {
    return Shell::instance->js(
               "const m = document.querySelector('main.taskbar-monitor');"
               "if (!m || m.children.length < 6) return null;"
               "const first = m.children[0].getBoundingClientRect();"
               "const last = m.children[m.children.length - 1].getBoundingClientRect();"
               "const pad = parseFloat(getComputedStyle(m).paddingLeft);"
               "return [Math.round(last.right - first.left + 2 * pad), innerWidth, "
               "innerHeight];") == "[360,360,48]";
  })) << Shell::instance->js("return [innerWidth, innerHeight];");

  // No panel: the band at the bottom of the screen, 40 pixels high.
  x_.destroy(panel);
  records::AppSettings off;
  off.taskbar_monitor_enabled = false;
  ASSERT_TRUE(sync_taskbar_monitor_window(host_, off).ok());
  strip = open_strip();
  EXPECT_TRUE(eventually([&] { return position(*strip) == PhysicalPosition{16, 1040}; }));
  EXPECT_EQ(*strip->inner_size(), (PhysicalSize{300, 40}));
}

TEST_F(TaskbarStripTest, APointerDragMovesItSidewaysOnlyAndClamped) {
  make_panel();
  auto strip = open_strip();
  ASSERT_TRUE(eventually([&] {
    return position(*strip) == PhysicalPosition{16, 1032};
  })) << position(*strip).x
      << "," << position(*strip).y << " " << strip->inner_size()->width;
  // The page asks for the drag once its data says dragging is allowed.
  ASSERT_TRUE(eventually([&] {
    return Shell::instance->js("return document.querySelectorAll('.monitor-ring').length;") == "5";
  }));
  // Held long enough for the page's drag request to reach the shell while the button is still
  // down: the strip draws slowly on a loaded machine without a GPU.
  ASSERT_TRUE(testing::drag_pointer(196, 1056, 400, -300, 1s));
  EXPECT_TRUE(eventually([&] {
    return position(*strip) == PhysicalPosition{416, 1032};
  })) << position(*strip).x
      << "," << position(*strip).y;
  // Far to the right: the whole strip stays on the panel.
  ASSERT_TRUE(testing::drag_pointer(596, 1056, 1800, 0, 1s));
  EXPECT_TRUE(eventually([&] {
    return position(*strip) == PhysicalPosition{1560, 1032};
  })) << position(*strip).x
      << "," << position(*strip).y;
}

TEST_F(TaskbarStripTest, AMoveByAnotherClientIsCorrectedAndAnUnmapUndone) {
  make_panel();
  auto strip = open_strip();
  const Window id = static_cast<Window>(*strip->native_handle());
  ASSERT_TRUE(eventually([&] {
    return position(*strip) == PhysicalPosition{16, 1032};
  })) << position(*strip).x
      << "," << position(*strip).y << " " << strip->inner_size()->width;
  x_.move(id, 300, 500);
  EXPECT_TRUE(eventually([&] {
    return position(*strip) == PhysicalPosition{300, 1032};
  })) << position(*strip).x
      << "," << position(*strip).y;
  x_.unmap(id);
  EXPECT_TRUE(eventually([&] { return mapped(*strip); })) << [&] {
    auto st = session_->managed_state(id);
    return st ? std::to_string(st->mapped) + std::to_string(st->iconified) : std::string("gone");
  }() << *strip->is_visible();
  // Shown again where it was: a window manager adopting it anew does not move it.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(position(*strip), (PhysicalPosition{300, 1032}));
  EXPECT_EQ(session_->managed_state(id)->frame, (platform::x11::ScreenRect{300, 1032, 660, 1080}));
}

TEST_F(TaskbarStripTest, AClickNeverActivatesIt) {
  auto strip = open_strip();
  const uint64_t id = *strip->native_handle();
  ASSERT_TRUE(eventually([&] { return position(*strip).y == 1040; }));
  x_.click(100, 1060);
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(session_->active_window(), std::optional<uint64_t>(id));
  EXPECT_NE(x_.focus(), static_cast<Window>(id));
}

TEST_F(TaskbarStripTest, UnderAWindowManagerIconifyIsUndoneAndKeepAboveHolds) {
  if (!under_window_manager()) GTEST_SKIP() << "needs a window manager";
  const Window panel = make_panel();
  auto strip = open_strip();
  const uint64_t id = *strip->native_handle();
  EXPECT_TRUE(eventually([&] { return session_->managed_state(id)->above; }));

  ASSERT_TRUE(strip->minimize().ok());
  EXPECT_TRUE(eventually([&] { return mapped(*strip); }));
  EXPECT_NE(session_->active_window(), std::optional<uint64_t>(id));

  // A panel raised over the strip is put below it again by the keeper.
  testing::TempDir dir;
  auto opened = db::open_database(dir / db::kLedgerFileName);
  ASSERT_TRUE(opened.ok());
  const Window later_panel = x_.make("_NET_WM_WINDOW_TYPE_DOCK", 0, 1032, 1920, 48);
  ASSERT_TRUE(eventually([&] { return x_.stacking_index(later_panel) >= 0; }));
  std::fprintf(stderr, "[ measure ] a panel mapped after the strip stacks %s it\n",
               x_.stacking_index(later_panel) > x_.stacking_index(id) ? "above" : "below");
  start_keeper(std::move(*opened));
  EXPECT_TRUE(eventually(
      [&] { return x_.stacking_index(static_cast<Window>(id)) > x_.stacking_index(later_panel); }));
  keeper_ = {};  // ends before the ledger's folder is removed
  x_.destroy(later_panel);
  x_.destroy(panel);
}

// The keeper's batched read answers what the single readers answer: the strip's state, and the
// panels over it (one stacked above it, one beside it that does not count) while it is kept
// above.
TEST_F(TaskbarStripTest, TheKeepersBatchedReadIsTheSingleReaders) {
  const Window panel = make_panel();
  auto strip = open_strip();
  ASSERT_TRUE(eventually([&] { return mapped(*strip); }));
  const uint64_t id = *strip->native_handle();
  const Window over = x_.make("_NET_WM_WINDOW_TYPE_DOCK", 0, 1032, 1920, 48);
  const Window aside = x_.make("_NET_WM_WINDOW_TYPE_DOCK", 0, 0, 1920, 30);
  ASSERT_TRUE(eventually([&] { return session_->dock_windows().size() == 3; }));
  std::optional<platform::x11::KeptWindow> kept = session_->kept_window(id, 256);
  std::optional<platform::x11::ManagedState> state = session_->managed_state(id);
  ASSERT_TRUE(kept.has_value());
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(kept->state.mapped, state->mapped);
  EXPECT_EQ(kept->state.iconified, state->iconified);
  EXPECT_EQ(kept->state.above, state->above);
  EXPECT_EQ(kept->state.frame, state->frame);
  if (state->above) {
    EXPECT_EQ(kept->docks_above, session_->docks_above(id, 256));
    if (under_window_manager() &&
        x_.stacking_index(over) > x_.stacking_index(static_cast<Window>(id))) {
      EXPECT_FALSE(kept->docks_above.empty());
    }
  } else {
    EXPECT_TRUE(kept->docks_above.empty());
  }
  EXPECT_FALSE(session_->kept_window(0, 256).has_value());  // no such window
  x_.destroy(aside);
  x_.destroy(over);
  x_.destroy(panel);
}

// Pictures of the strip in the three appearances, for a person to look at
// (ZORVANE_TEST_SCREENSHOT_DIR); the strip is drawn the same in all three.
TEST_F(TaskbarStripTest, LooksTheSameInEveryAppearance) {
  const char* dir = std::getenv("ZORVANE_TEST_SCREENSHOT_DIR");
  if (dir == nullptr) GTEST_SKIP() << "ZORVANE_TEST_SCREENSHOT_DIR not set";
  make_panel();
  auto strip = open_strip();
  for (const char* appearance : {"retro", "modern", "liquid"}) {
    Shell::instance->dispatcher->appearance = appearance;
    desktop_.emit("settings-updated", "null");
    ASSERT_TRUE(eventually([&] {
      return Shell::instance->js("return document.documentElement.dataset.appearance;") ==
             std::string("\"") + appearance + "\"";
    }));
    std::this_thread::sleep_for(300ms);
    const std::string path = std::string(dir) + "/strip-" + appearance + ".png";
    EXPECT_TRUE(Shell::instance->snapshot(path).ok()) << path;
  }
  // Then, in the last appearance, readings written onto the strip in place, and a sample that
  // turns stale after them.
  MonitorDispatcher& answers = *Shell::instance->dispatcher;
  answers.cpu = 81.0;
  answers.upload = 5000.0;
  ASSERT_TRUE(eventually([&] {
    return Shell::instance->js("return document.querySelector('.monitor-network').textContent;") ==
           "\"↑ 5.0 KB/s↓ 2.4 MB/s\"";
  }));
  EXPECT_TRUE(Shell::instance->snapshot(std::string(dir) + "/strip-new-values.png").ok());
  answers.stale = true;
  ASSERT_TRUE(eventually([&] {
    return Shell::instance->js("return document.querySelector('.monitor-network').textContent;") ==
           "\"↑ —↓ —\"";
  }));
  EXPECT_TRUE(Shell::instance->snapshot(std::string(dir) + "/strip-stale.png").ok());
  answers.cpu = 32.0;
  answers.upload = 128000.0;
  answers.stale = false;
  answers.appearance = "modern";
}

// Two RandR monitors on one screen: the panel of the primary one comes first, whatever the
// stacking order. (GDK does not take a monitor without an output of its own, so the strip's
// placement on a second monitor is the next test's, on a server with a second output.)
TEST_F(TaskbarStripTest, ThePrimaryScreensPanelComesFirst) {
  if (!x_.split_screen()) GTEST_SKIP() << "the X server has no RandR 1.5 monitors";
  const Window right = x_.make("_NET_WM_WINDOW_TYPE_DOCK", 960, 1040, 960, 40);
  const Window left = x_.make("_NET_WM_WINDOW_TYPE_DOCK", 0, 1032, 960, 48);
  ASSERT_TRUE(eventually([&] { return session_->dock_windows().size() == 2; }));
  EXPECT_EQ(session_->dock_windows()[0].id, left);
  EXPECT_EQ(session_->dock_windows()[1].id, right);
  EXPECT_EQ(session_->dock_windows()[1].frame, (platform::x11::ScreenRect{960, 1040, 1920, 1080}));
  x_.join_screen();
  ASSERT_TRUE(eventually([&] { return x_.monitors().rfind("0+1920", 0) == 0; })) << x_.monitors();
  // One screen again: the stacking order holds (the later panel last).
  EXPECT_EQ(session_->dock_windows()[0].id, right);
}

// A real second monitor needs an X server whose RandR outputs can be connected
// (ZORVANE_TEST_XSERVER=xorg-dummy): GDK takes no monitor without an output of its own. The
// strip saved on the second monitor lands on that monitor's panel, not the primary one's.
TEST_F(TaskbarStripTest, LandsOnThePanelOfTheSecondMonitorItWasSavedOn) {
  if (!x_.connect_second_monitor()) GTEST_SKIP() << "the X server has no second output";
  ASSERT_TRUE(eventually([&] { return desktop_monitors() == 2; }))
      << desktop_monitors() << " " << x_.monitors();
  x_.make("_NET_WM_WINDOW_TYPE_DOCK", 0, 1032, 1920, 48);
  x_.make("_NET_WM_WINDOW_TYPE_DOCK", 1920, 1040, 1920, 40);
  ASSERT_TRUE(eventually([&] { return session_->dock_windows().size() == 2; }));
  struct Case {
    int32_t saved_x;
    int32_t x;  // the strip's x on the second monitor's 40-pixel panel, 300 wide
  } cases[] = {{2500, 2500}, {3700, 3540}};
  for (const Case& c : cases) {
    records::AppSettings settings;
    settings.taskbar_monitor_position = records::MonitorPosition{c.saved_x, 300};
    auto strip = open_strip(settings);
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(eventually([&] {
      return position(*strip) == PhysicalPosition{c.x, 1040};
    })) << c.saved_x
        << ": " << position(*strip).x << "," << position(*strip).y;
    EXPECT_EQ(*strip->inner_size(), (PhysicalSize{300, 40})) << c.saved_x;
    EXPECT_EQ(session_->managed_state(*strip->native_handle())->frame,
              (platform::x11::ScreenRect{c.x, 1040, c.x + 300, 1080}))
        << c.saved_x;
    records::AppSettings off;
    off.taskbar_monitor_enabled = false;
    ASSERT_TRUE(sync_taskbar_monitor_window(host_, off).ok());
  }
  x_.disconnect_second_monitor();
  EXPECT_TRUE(eventually([&] { return desktop_monitors() == 1; }));
}

// The session's answer to "is the desktop the foreground", against root properties the test
// sets itself (without a window manager nothing else writes them).
TEST(X11SessionTest, DesktopIsForegroundFromTheActiveWindowOrShowingDesktop) {
  if (under_window_manager()) GTEST_SKIP() << "the window manager owns these properties";
  X x;
  auto session = platform::x11::open_x11_session();
  ASSERT_NE(session, nullptr);
  const Window desktop = x.make("_NET_WM_WINDOW_TYPE_DESKTOP", 0, 0, 1920, 1080);
  const Window normal = x.make("_NET_WM_WINDOW_TYPE_NORMAL", 100, 100, 200, 200);
  struct Case {
    std::optional<long> active;
    std::optional<long> showing;
    bool foreground;
  } cases[] = {
      {static_cast<long>(desktop), 0, true},
      {static_cast<long>(normal), 1, false},
      {0, 1, true},
      {{}, 1, true},
      {{}, 0, false},
      {{}, {}, false},
  };
  for (const Case& c : cases) {
    x.set_root_window_property("_NET_ACTIVE_WINDOW", XA_WINDOW, c.active.value_or(0),
                               c.active.has_value());
    x.set_root_window_property("_NET_SHOWING_DESKTOP", XA_CARDINAL, c.showing.value_or(0),
                               c.showing.has_value());
    EXPECT_EQ(session->desktop_is_foreground(), c.foreground)
        << c.active.value_or(-1) << " " << c.showing.value_or(-1);
  }
  x.set_root_window_property("_NET_ACTIVE_WINDOW", XA_WINDOW, 0, false);
}

// The desktop-layer keeper of the shell's windows, running with the layer "bottom" until the
// end of the scope.
class KeeperAtBottom {
 public:
  explicit KeeperAtBottom(shell::gtk::GtkDesktop& desktop) {
    flag_.set(true);
    thread_ = std::jthread([this, &desktop](std::stop_token stop) {
      app::run_desktop_widget_keeper(
          desktop, flag_, [] { return platform::x11::open_x11_session(); }, stop);
    });
  }

 private:
  app::WindowLayerFlag flag_;
  std::jthread thread_;  // last: stopped and joined before the flag goes
};

TEST(DesktopLayerKeeperTest, LiftsMainWhileTheDesktopIsActive) {
  if (!under_window_manager()) GTEST_SKIP() << "keep-above is the window manager's state";
  X x;
  shell::gtk::GtkDesktop& desktop = Shell::instance->desktop();
  auto session = platform::x11::open_x11_session();
  std::shared_ptr<shell::Window> main = desktop.get_window(app::kMainWindowLabel);
  ASSERT_NE(main, nullptr);
  const uint64_t id = *main->native_handle();
  KeeperAtBottom keeper(desktop);
  // The layer "bottom": main starts without keep-above.
  ASSERT_TRUE(main->set_always_on_top(false).ok());
  ASSERT_TRUE(eventually([&] { return !session->managed_state(id)->above; }));
  const Window desktop_window = x.make("_NET_WM_WINDOW_TYPE_DESKTOP", 0, 0, 1920, 1080);
  x.activate(desktop_window);
  ASSERT_TRUE(eventually([&] { return session->desktop_is_foreground(); }));
  EXPECT_TRUE(eventually([&] { return session->managed_state(id)->above; }))
      << session->managed_state(id)->mapped << *main->is_visible() << *main->is_minimized();
  const Window other = x.make("_NET_WM_WINDOW_TYPE_NORMAL", 200, 200, 300, 200);
  x.activate(other);
  EXPECT_TRUE(eventually([&] { return !session->desktop_is_foreground(); }));
  EXPECT_TRUE(eventually([&] { return !session->managed_state(id)->above; }));
}

// Layer "bottom": whichever way the desktop comes to the foreground (the window manager's show
// desktop hides every window; a desktop window activated), main is brought up, visible and
// without the focus, and goes on without keep-above once another window is active.
TEST(DesktopLayerKeeperTest, BringsMainUpVisibleAndUnfocusedOverTheDesktop) {
  if (!under_window_manager()) GTEST_SKIP() << "showing the desktop is the window manager's";
  X x;
  shell::gtk::GtkDesktop& desktop = Shell::instance->desktop();
  auto session = platform::x11::open_x11_session();
  std::shared_ptr<shell::Window> main = desktop.get_window(app::kMainWindowLabel);
  ASSERT_NE(main, nullptr);
  const uint64_t id = *main->native_handle();
  KeeperAtBottom keeper(desktop);
  auto shown = [&] {
    auto state = session->managed_state(id);
    return state && state->mapped && !state->iconified;
  };
  const Window desktop_window = x.make("_NET_WM_WINDOW_TYPE_DESKTOP", 0, 0, 1920, 1080);
  const Window other = x.make("_NET_WM_WINDOW_TYPE_NORMAL", 200, 200, 300, 200);
  struct Case {
    const char* name;
    std::function<void()> enter;
    std::function<void()> leave;
  } cases[] = {
      {"show desktop", [&] { x.show_desktop(true); }, [&] { x.show_desktop(false); }},
      {"desktop window active", [&] { x.activate(desktop_window); }, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(main->set_always_on_top(false).ok());
    x.activate(other);
    ASSERT_TRUE(eventually([&] { return session->active_window() == other && shown(); }));
    c.enter();
    ASSERT_TRUE(eventually([&] { return session->desktop_is_foreground(); }));
    // Over the desktop for good: still shown a second after it came up.
    EXPECT_TRUE(eventually(shown)) << session->managed_state(id)->mapped;
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(session->managed_state(id)->above);
    EXPECT_NE(session->active_window(), std::optional<uint64_t>(id));
    EXPECT_FALSE(x.focus_within(static_cast<Window>(id)));
    c.leave();
    x.activate(other);
    EXPECT_TRUE(eventually([&] { return !session->desktop_is_foreground(); }));
    EXPECT_TRUE(eventually([&] { return !session->managed_state(id)->above; }));
    EXPECT_TRUE(shown());
  }
}

// A window manager that ignores the "not maximizable" hint (openbox) still maximizes the
// workspace on request: the window undoes it and keeps its size. A maximizable window shows
// that the request is granted at all.
TEST(WindowManagerRequestTest, AMaximizeOfTheWorkspaceIsUndone) {
  if (!under_window_manager()) GTEST_SKIP() << "maximizing is the window manager's";
  X x;
  shell::gtk::GtkDesktop& desktop = Shell::instance->desktop();
  for (const bool maximizable : {true, false}) {
    SCOPED_TRACE(maximizable ? "maximizable" : "the workspace");
    shell::WindowOptions options = app::workspace_window_options("ledger");
    options.maximizable = maximizable;
    Result<std::shared_ptr<shell::Window>> made = desktop.create_window(options);
    ASSERT_TRUE(made.ok()) << made.error().message;
    std::shared_ptr<shell::Window> workspace = *made;
    const Window id = static_cast<Window>(*workspace->native_handle());
    const PhysicalSize size{1280, 815};
    ASSERT_TRUE(eventually([&] { return workspace->inner_size().value_or({}) == size; }));
    std::this_thread::sleep_for(300ms);
    x.maximize(id);
    if (maximizable) {
      EXPECT_TRUE(eventually([&] { return x.has_state(id, "_NET_WM_STATE_MAXIMIZED_HORZ"); }));
      EXPECT_TRUE(eventually([&] { return workspace->inner_size().value_or({}) != size; }));
    } else {
      std::this_thread::sleep_for(1500ms);
      EXPECT_FALSE(x.has_state(id, "_NET_WM_STATE_MAXIMIZED_HORZ"));
      EXPECT_FALSE(x.has_state(id, "_NET_WM_STATE_MAXIMIZED_VERT"));
      EXPECT_EQ(workspace->inner_size().value_or({}), size);
    }
    ASSERT_TRUE(workspace->destroy().ok());
  }
}

}  // namespace
}  // namespace zorvane::taskbar
