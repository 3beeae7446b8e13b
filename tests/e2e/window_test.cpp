// The real desktop under Xvfb: GTK windows with WebKitGTK views of the embedded page, driven
// through the desktop's own interface and scripts run in the pages. All cases of one build run in
// one process, with its own X server and session bus (with-display.sh) and one desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app_windows.h"
#include "page_shell.h"
#include "shell/app_context.h"
#include "shell/gtk/gtk_desktop.h"
#include "shell/gtk/test_peer.h"
#include "taskbar/taskbar_window.h"
#include "testing/testing.h"
#include "util/json_read.h"
#include "util/json_write.h"
#include "x_pointer.h"

namespace zorvane::shell::gtk {
namespace {

using namespace std::chrono_literals;

// Commands of the tests: echo, fail, slow.
class TestDispatcher : public CommandDispatcher {
 public:
  bool dispatch(Call& call) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      calls_.push_back(call.command + "@" + call.window);
    }
    if (call.command == "test_echo") {
      const json::Value* v = call.args.find("value");
      call.reply->resolve(v != nullptr ? v->dump() : "null");
      return true;
    }
    if (call.command == "test_fail") {
      const json::Value* t = call.args.find("text");
      call.reply->reject(t != nullptr && t->is_string() ? t->as_string() : "failed");
      return true;
    }
    if (call.command == "test_slow") {
      // Answered on this call worker after a while, as get_dashboard's quota wait is.
      std::this_thread::sleep_for(2500ms);
      call.reply->resolve("\"slow\"");
      return true;
    }
    return false;
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> calls_;
};

// One desktop per test process, its event loop on a thread of its own.
class Shell : public ::testing::Environment {
 public:
  static Shell* instance;

  void SetUp() override {
    Status opened = open_test_desktop(context_, desktop_);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    peer_ = std::make_unique<GtkDesktopTestPeer>(*desktop_);
    dispatcher_ = std::make_shared<TestDispatcher>();
    desktop_->set_dispatcher(dispatcher_);
    std::promise<void> ready;
    auto ready_future = ready.get_future();
    // The loop's thread is WebKit's main thread: it must outlive the engine, so once the loop
    // has ended it parks instead of exiting (WebKit's clean-up at thread exit waits for a web
    // process that is already gone). The process ends it.
    loop_ = std::thread([this, &ready] {
      exit_code_ = desktop_->run([&ready](GtkDesktop&) {
        ready.set_value();
        return Status();
      });
      loop_done_.set_value();
      std::promise<void>().get_future().wait();
    });
    ASSERT_EQ(ready_future.wait_for(60s), std::future_status::ready);
    ASSERT_TRUE(wait_for_page("main"));
  }

  void TearDown() override {
    if (desktop_ == nullptr) return;
    desktop_->exit(0);
    EXPECT_EQ(loop_done_.get_future().wait_for(60s), std::future_status::ready);
    loop_.detach();
    EXPECT_EQ(exit_code_, 0);
  }

  GtkDesktop& desktop() { return *desktop_; }
  GtkDesktopTestPeer& peer() { return *peer_; }
  TestDispatcher& dispatcher() { return *dispatcher_; }

  // Runs `body` as an async function in the page of `label`; answers the JSON text of its
  // value as the page's JSON.stringify writes it (keys in the page's order).
  std::string js(const std::string& label, const std::string& body) {
    Result<std::string> r = peer_->evaluate(label, wrap(body));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message) << "\n" << body;
    return r.ok() ? unwrap(r.value()) : std::string("<error>");
  }

  // Waits until the page of `label` has rendered our view with the bridge in place.
  bool wait_for_page(const std::string& label) {
    for (int i = 0; i < 300; ++i) {
      Result<std::string> r =
          peer_->evaluate(label,
                          "return !!window.__ZORVANE__ && document.readyState === 'complete' && "
                          "!!document.querySelector('#root > *');",
                          5s);
      if (r.ok() && r.value() == "true") return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Polls `body` until it answers `expected`.
  bool wait_js(const std::string& label, const std::string& body, const std::string& expected) {
    std::string last;
    for (int i = 0; i < 400; ++i) {
      Result<std::string> r = peer_->evaluate(label, wrap(body), 5s);
      if (r.ok()) last = unwrap(r.value());
      if (r.ok() && last == expected) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << body << " answered " << last << ", wanted " << expected;
    return false;
  }

 private:
  static std::string wrap(const std::string& body) {
    return "const run = async () => {" + body +
           "\n}; const v = await run();"
           " return v === undefined ? 'null' : JSON.stringify(v);";
  }
  static std::string unwrap(const std::string& json_text) {
    json::ParseResult p = json::parse(json_text);
    return p.ok() && p.value->is_string() ? p.value->as_string() : json_text;
  }

  std::unique_ptr<AppContext> context_;
  std::unique_ptr<GtkDesktop> desktop_;
  std::unique_ptr<GtkDesktopTestPeer> peer_;
  std::shared_ptr<TestDispatcher> dispatcher_;
  std::thread loop_;
  std::promise<void> loop_done_;
  int exit_code_ = -1;
};

Shell* Shell::instance = static_cast<Shell*>(::testing::AddGlobalTestEnvironment(new Shell));

int test_scale() {
  const char* s = std::getenv("GDK_SCALE");
  return s != nullptr ? std::max(1, std::atoi(s)) : 1;
}

// The geometry tests also run with GDK_SCALE=2 (the ZORVANE_GEOMETRY_ONLY build); the
// others once.

WindowOptions workspace_options(const std::string& view) {
  return app::workspace_window_options(view);
}

// The monitor as the live monitor builds it, but shown at once.
WindowOptions monitor_options() {
  WindowOptions o = taskbar::taskbar_monitor_window_options();
  o.visible = true;
  return o;
}

// The scale-2 build names its suite apart, so both builds' tests can be listed together.
#ifndef ZORVANE_WINDOW_SUITE
#define ZORVANE_WINDOW_SUITE WindowTest
#endif

class ZORVANE_WINDOW_SUITE : public ::testing::Test {
 protected:
  Shell& shell = *Shell::instance;
  GtkDesktop& desktop = Shell::instance->desktop();
  GtkDesktopTestPeer& peer = Shell::instance->peer();

  std::shared_ptr<Window> open(const WindowOptions& options) {
    auto w = desktop.create_window(options);
    EXPECT_TRUE(w.ok()) << (w.ok() ? "" : w.error().message);
    EXPECT_TRUE(shell.wait_for_page(options.label)) << options.label;
    return w.ok() ? w.value() : nullptr;
  }

  void TearDown() override {
    for (const std::string& label : desktop.window_labels()) {
      if (label == "main") continue;
      if (auto w = desktop.get_window(label)) (void)w->destroy();
    }
  }
};

// Runs first: the window `main` as the context configures it, before any test moved it.
TEST_F(ZORVANE_WINDOW_SUITE, MainOpensCentredAtItsConfiguredSize) {
  auto main = desktop.get_window("main");
  ASSERT_NE(main, nullptr);
  const int s = test_scale();
  auto monitor = main->current_monitor();
  ASSERT_TRUE(monitor.ok() && monitor->has_value());
  const PhysicalRect area = (*monitor)->work_area;
  const int x = (area.size.width / s - 250) / 2 * s, y = (area.size.height / s - 270) / 2 * s;
  EXPECT_EQ(*main->outer_position(), (PhysicalPosition{area.position.x + x, area.position.y + y}));
  // No frame: the outer size is the page's.
  EXPECT_EQ(*main->outer_size(), (PhysicalSize{250 * s, 270 * s}));
  EXPECT_EQ(*main->inner_size(), (PhysicalSize{250 * s, 270 * s}));
  EXPECT_TRUE(*main->is_visible());
  EXPECT_NE(*main->native_handle(), 0u);
}

#ifndef ZORVANE_GEOMETRY_ONLY
TEST_F(ZORVANE_WINDOW_SUITE, CallsResolveOrRejectWithTheirText) {
  EXPECT_EQ(shell.js("main",
                     "return await window.__ZORVANE__.invoke('test_echo', {value: {a: 1, s: "
                     "'账本'}});"),
            R"({"a":1,"s":"账本"})");
  EXPECT_EQ(shell.js("main",
                     "try { await window.__ZORVANE__.invoke('test_fail', {text: '无法读取 x：y'});"
                     " return 'resolved'; } catch (e) { return {rejected: e}; }"),
            R"({"rejected":"无法读取 x：y"})");
  EXPECT_EQ(shell.js("main",
                     "try { await window.__ZORVANE__.invoke('get_dashboard '); } catch (e) { "
                     "return e; }"),
            "\"Command get_dashboard  not found\"");
  // An answer that looks like script stays data.
  const std::string hostile =
      R"("\"}); window.__pwned = 1; ({\"</script><img src=x onerror=window.__pwned=2>")";
  EXPECT_EQ(
      shell.js("main", "const v = await window.__ZORVANE__.invoke('test_echo', {value: " + hostile +
                           "}); return [v === " + hostile + ", window.__pwned === undefined];"),
      "[true,true]");
  EXPECT_EQ(shell.js("main", "return await window.__ZORVANE__.invoke('plugin:app|version');"),
            "\"0.2.25\"");
  EXPECT_EQ(shell.js("main", "return window.__ZORVANE__.label;"), "\"main\"");
  // Framework operations off the list are refused.
  std::string refused =
      shell.js("main",
               "try { await window.__ZORVANE__.invoke('plugin:window|set_focus'); return 'done'; } "
               "catch (e) { return e; }");
  EXPECT_NE(refused.find("plugin:window|set_focus not allowed"), std::string::npos) << refused;
  auto calls = shell.dispatcher().calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "test_echo@main"), calls.end());
}
#endif  // ZORVANE_GEOMETRY_ONLY

#ifndef ZORVANE_GEOMETRY_ONLY
TEST_F(ZORVANE_WINDOW_SUITE, AWaitingCallFreezesNoWindow) {
  // More waiting calls than the shell has call workers: they wait there, while the window's
  // own operations are answered at once.
  EXPECT_EQ(shell.js("main",
                     "const order = [];"
                     "const slow = Array.from({length: 6}, () => "
                     "window.__ZORVANE__.invoke('test_slow').then(() => order.push('slow')));"
                     "await window.__ZORVANE__.invoke('plugin:window|outer_size');"
                     "await window.__ZORVANE__.invoke('plugin:app|version');"
                     "order.push('window');"
                     "await Promise.all(slow); return [order[0], order.length];"),
            R"(["window",7])");
  // The UI thread answered the core meanwhile too.
  EXPECT_EQ(shell.js("main", "return 1 + 1;"), "2");
}
#endif  // ZORVANE_GEOMETRY_ONLY

#ifndef ZORVANE_GEOMETRY_ONLY
TEST_F(ZORVANE_WINDOW_SUITE, AnEventReachesAllThreeWindows) {
  open(workspace_options("ledger"));
  open(monitor_options());
  const std::string listen =
      "window.__got = []; await window.__ZORVANE__.listen('receipt-created', (e) => "
      "window.__got.push([e.event, e.payload])); return true;";
  for (const char* label : {"main", "workspace", "taskbar-monitor"}) {
    EXPECT_EQ(shell.js(label, listen), "true");
  }
  // Payload text that would break out of a script string is delivered as data.
  desktop.emit("receipt-created", R"({"turnId":"t-1","title":"'); window.__pwned = 1; ('"})");
  desktop.emit("pricing-updated", "null");  // nobody listens: goes nowhere
  for (const char* label : {"main", "workspace", "taskbar-monitor"}) {
    EXPECT_TRUE(shell.wait_js(label, "return window.__got;",
                              R"([["receipt-created",{"turnId":"t-1","title":"'); )"
                              R"(window.__pwned = 1; ('"}]])"))
        << label;
    EXPECT_EQ(shell.js(label, "return window.__pwned === undefined;"), "true");
  }
  // Each window knows its label and view.
  EXPECT_EQ(shell.js("workspace", "return [window.__ZORVANE__.label, location.search];"),
            R"(["workspace","?view=ledger"])");
  EXPECT_EQ(shell.js("taskbar-monitor",
                     "return document.querySelector('main.taskbar-monitor') !== null;"),
            "true");
}
#endif  // ZORVANE_GEOMETRY_ONLY

TEST_F(ZORVANE_WINDOW_SUITE, MovedPayloadsArePhysicalPositions) {
  auto main = desktop.get_window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(shell.js("main",
                     "window.__moves = []; await window.__ZORVANE__.listen('zorvane://move', (e) "
                     "=> window.__moves.push(e.payload)); return true;"),
            "true");
  const int s = test_scale();
  ASSERT_TRUE(main->set_position({100 * s, 120 * s}).ok());
  const std::string want =
      "{\"x\":" + std::to_string(100 * s) + ",\"y\":" + std::to_string(120 * s) + "}";
  EXPECT_TRUE(
      shell.wait_js("main", "return window.__moves[window.__moves.length - 1] || null;", want));
  EXPECT_EQ(*main->outer_position(), (PhysicalPosition{100 * s, 120 * s}));
  // The page moves its window the same way.
  EXPECT_EQ(
      shell.js("main", "return await window.__ZORVANE__.invoke('plugin:window|set_position', {x: " +
                           std::to_string(300 * s) + ", y: " + std::to_string(40 * s) + "});"),
      "null");
  EXPECT_TRUE(shell.wait_js(
      "main", "return window.__moves[window.__moves.length - 1] || null;",
      "{\"x\":" + std::to_string(300 * s) + ",\"y\":" + std::to_string(40 * s) + "}"));
}

TEST_F(ZORVANE_WINDOW_SUITE, SetSizeAndOuterSizeRoundTrip) {
  auto main = desktop.get_window("main");
  ASSERT_NE(main, nullptr);
  const int s = test_scale();
  // The window opened at its configured 250 x 270 logical pixels.
  EXPECT_TRUE(shell.wait_js(
      "main", "return await window.__ZORVANE__.invoke('plugin:window|inner_size');",
      "{\"width\":" + std::to_string(250 * s) + ",\"height\":" + std::to_string(270 * s) + "}"));
  ASSERT_TRUE(main->set_size({300, 420}).ok());
  const std::string want =
      "{\"width\":" + std::to_string(300 * s) + ",\"height\":" + std::to_string(420 * s) + "}";
  EXPECT_TRUE(shell.wait_js(
      "main", "return await window.__ZORVANE__.invoke('plugin:window|outer_size');", want));
  EXPECT_EQ(*main->inner_size(), (PhysicalSize{300 * s, 420 * s}));
  // From the page, in logical pixels; physical sizes set by the core round to the scale.
  EXPECT_EQ(shell.js("main",
                     "return await window.__ZORVANE__.invoke('plugin:window|set_size', "
                     "{width: 250, height: 270});"),
            "null");
  EXPECT_TRUE(shell.wait_js(
      "main", "return await window.__ZORVANE__.invoke('plugin:window|outer_size');",
      "{\"width\":" + std::to_string(250 * s) + ",\"height\":" + std::to_string(270 * s) + "}"));
  ASSERT_TRUE(main->set_inner_size_physical({76 * s, 36 * s}).ok());
  EXPECT_TRUE(shell.wait_js(
      "main",
      "const v = await window.__ZORVANE__.invoke('plugin:window|inner_size'); return v.width;",
      std::to_string(76 * s)));
  ASSERT_TRUE(main->set_size({250, 270}).ok());
}

// The page's first-run layout sizes the window and centres it at once, before the new size
// has come back from the X server: the centre is that of the new size.
TEST_F(ZORVANE_WINDOW_SUITE, CentreRightAfterAResizeUsesTheNewSize) {
  auto main = desktop.get_window("main");
  ASSERT_NE(main, nullptr);
  const int s = test_scale();
  EXPECT_EQ(shell.js("main",
                     "await window.__ZORVANE__.invoke('plugin:window|set_size', "
                     "{width: 680, height: 500});"
                     "return await window.__ZORVANE__.invoke('plugin:window|center');"),
            "null");
  // The test screen is 1920 x 1080 physical pixels; the window fits it at either scale.
  const std::string want = "{\"x\":" + std::to_string((1920 - 680 * s) / 2) +
                           ",\"y\":" + std::to_string((1080 - 500 * s) / 2) + "}";
  EXPECT_TRUE(shell.wait_js(
      "main", "return await window.__ZORVANE__.invoke('plugin:window|outer_position');", want));
  ASSERT_TRUE(main->set_size({250, 270}).ok());
  ASSERT_TRUE(main->center().ok());
}

TEST_F(ZORVANE_WINDOW_SUITE, MonitorRecordShape) {
  const int s = test_scale();
  const std::string got = shell.js(
      "main",
      "const m = await window.__ZORVANE__.invoke('plugin:window|current_monitor');"
      "return [Object.keys(m), typeof m.name, m.scaleFactor, m.size, Object.keys(m.workArea),"
      " Object.keys(m.position), Object.keys(m.workArea.size)];");
  EXPECT_EQ(
      got,
      std::string(R"([["name","scaleFactor","position","size","workArea"],"string",)") +
          std::to_string(s) +
          R"(,{"width":1920,"height":1080},["position","size"],["x","y"],["width","height"]])");
  auto primary = desktop.get_window("main")->primary_monitor();
  ASSERT_TRUE(primary.ok());
  ASSERT_TRUE(primary->has_value());
  EXPECT_EQ((*primary)->bounds.size, (PhysicalSize{1920, 1080}));
  EXPECT_EQ((*primary)->scale_factor, s);
}

#ifndef ZORVANE_GEOMETRY_ONLY
TEST_F(ZORVANE_WINDOW_SUITE, ALeftPressOnADragRegionMovesTheWindow) {
  auto main = desktop.get_window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(main->set_position({400, 300}).ok());
  EXPECT_TRUE(shell.wait_js(
      "main", "return await window.__ZORVANE__.invoke('plugin:window|outer_position');",
      R"({"x":400,"y":300})"));
  // The page learns a new window size after the X server does: until then its middle can lie
  // outside the window (an earlier test's 680 x 780 page in a 250 x 270 window), and the press
  // would miss it.
  ASSERT_TRUE(main->set_size({250, 270}).ok());
  ASSERT_TRUE(shell.wait_js("main", "return [innerWidth, innerHeight];", "[250,270]"));
  // A drag region over the whole page, whatever the page shows at the moment, with an unmarked
  // child over its left half. A press on the child and a pull leave the window where it is; a
  // press on the region itself moves it.
  const std::string points = shell.js(
      "main",
      "window.__moves = []; await window.__ZORVANE__.listen('zorvane://move', (e) "
      "=> window.__moves.push(e.payload));"
      "const region = document.createElement('div');"
      "region.setAttribute('data-zorvane-drag-region', '');"
      "region.style.cssText = 'position:fixed;inset:0;z-index:2147483647';"
      "const child = document.createElement('p');"
      "child.style.cssText = 'position:absolute;left:0;top:0;width:50%;height:100%;margin:0';"
      "region.append(child);"
      "document.body.append(region);"
      "const y = Math.floor(innerHeight / 2);"
      "const onChild = Math.floor(innerWidth / 4), onRegion = Math.floor(innerWidth * 3 / 4);"
      "return document.elementFromPoint(onChild, y) === child &&"
      " document.elementFromPoint(onRegion, y) === region ? [onChild, onRegion, y] : null;");
  int on_child = 0, on_region = 0, y = 0;
  ASSERT_EQ(std::sscanf(points.c_str(), "[%d,%d,%d]", &on_child, &on_region, &y), 3) << points;
  ASSERT_TRUE(testing::drag_pointer(400 + on_child, 300 + y, 60, 40, 400ms));
  // A drag would show within moments.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(
      shell.js("main", "return await window.__ZORVANE__.invoke('plugin:window|outer_position');"),
      R"({"x":400,"y":300})");
  ASSERT_TRUE(testing::drag_pointer(400 + on_region, 300 + y, 60, 40, 400ms));
  EXPECT_TRUE(shell.wait_js(
      "main", "return await window.__ZORVANE__.invoke('plugin:window|outer_position');",
      R"({"x":460,"y":340})"));
  EXPECT_TRUE(shell.wait_js("main", "return window.__moves[window.__moves.length - 1] || null;",
                            R"({"x":460,"y":340})"));
}
#endif  // ZORVANE_GEOMETRY_ONLY

#ifndef ZORVANE_GEOMETRY_ONLY
TEST_F(ZORVANE_WINDOW_SUITE, AHiddenWindowHasItsHandleAndShowsLater) {
  WindowOptions options = taskbar::taskbar_monitor_window_options();
  auto created = desktop.create_window(options);
  ASSERT_TRUE(created.ok());
  auto monitor = created.value();
  EXPECT_FALSE(*monitor->is_visible());
  EXPECT_NE(*monitor->native_handle(), 0u);  // placed and protected before it is shown
  EXPECT_TRUE(shell.wait_for_page("taskbar-monitor"));
  ASSERT_TRUE(monitor->set_inner_size_physical({360, 48}).ok());
  ASSERT_TRUE(monitor->set_position({780, 1032}).ok());
  ASSERT_TRUE(monitor->show().ok());
  EXPECT_TRUE(*monitor->is_visible());
  EXPECT_TRUE(
      shell.wait_js("taskbar-monitor",
                    "return [await window.__ZORVANE__.invoke('plugin:window|outer_position'),"
                    " await window.__ZORVANE__.invoke('plugin:window|inner_size')];",
                    R"([{"x":780,"y":1032},{"width":360,"height":48}])"));
  // A second window with a taken label is refused; the first stays.
  EXPECT_FALSE(desktop.create_window(options).ok());
  EXPECT_EQ(desktop.get_window("taskbar-monitor"), monitor);
}
#endif  // ZORVANE_GEOMETRY_ONLY

#ifndef ZORVANE_GEOMETRY_ONLY
TEST_F(ZORVANE_WINDOW_SUITE, CloseRequestIsTheListeningPagesToDecide) {
  auto workspace = open(workspace_options("settings"));
  ASSERT_NE(workspace, nullptr);
  EXPECT_EQ(
      shell.js("workspace",
               "window.__closes = 0; await window.__ZORVANE__.listen('zorvane://close-requested',"
               " () => { window.__closes++; }); return true;"),
      "true");
  ASSERT_TRUE(workspace->close().ok());
  EXPECT_TRUE(shell.wait_js("workspace", "return window.__closes;", "1"));
  EXPECT_NE(desktop.get_window("workspace"), nullptr);  // the page holds the window

  // A window whose page does not listen closes at once, unless it keeps itself on close
  // requests (the taskbar monitor: nothing could bring it back).
  auto monitor = open(monitor_options());
  ASSERT_NE(monitor, nullptr);
  ASSERT_TRUE(monitor->close().ok());
  WindowOptions plain = monitor_options();
  plain.label = "plain";
  plain.keep_on_close_request = false;
  auto other = open(plain);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(other->close().ok());
  for (int i = 0; i < 100 && desktop.get_window("plain") != nullptr; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(desktop.get_window("plain"), nullptr);
  EXPECT_FALSE(other->show().ok());  // an old handle answers, never crashes
  EXPECT_NE(desktop.get_window("taskbar-monitor"), nullptr);
  EXPECT_TRUE(monitor->show().ok());

  // Destroying from the core raises no close request.
  ASSERT_TRUE(workspace->destroy().ok());
  EXPECT_EQ(desktop.get_window("workspace"), nullptr);
}
#endif  // ZORVANE_GEOMETRY_ONLY

#ifndef ZORVANE_GEOMETRY_ONLY
TEST_F(ZORVANE_WINDOW_SUITE, PageFilesComeFromTheEmbeddedTable) {
  // The document came with its media type; a query plays no part in the lookup; an unknown
  // path is not found.
  EXPECT_EQ(shell.js("main", "return [document.contentType, document.characterSet];"),
            R"(["text/html","UTF-8"])");
  EXPECT_EQ(
      shell.js("main",
               "const load = (tag, attrs) => new Promise((resolve) => {"
               " const e = document.createElement(tag); Object.assign(e, attrs);"
               " e.onload = () => resolve('loaded'); e.onerror = () => resolve('error');"
               " document.head.append(e); });"
               "const css = document.querySelector('link[rel=stylesheet]').getAttribute('href');"
               "return [await load('link', {rel: 'stylesheet', href: css + '?v=2'}),"
               " await load('script', {src: '/assets/missing.js'}),"
               " await load('img', {src: '/assets/missing.png'})];"),
      R"(["loaded","error","error"])");
}
#endif  // ZORVANE_GEOMETRY_ONLY

#ifndef ZORVANE_GEOMETRY_ONLY
TEST_F(ZORVANE_WINDOW_SUITE, PolicyBlocksEveryConnection) {
  const std::string got = shell.js(
      "main",
      "const violations = [];"
      "document.addEventListener('securitypolicyviolation', (e) => "
      "violations.push(e.effectiveDirective));"
      "const tryFetch = async (url) => { try { await fetch(url); return 'fetched'; } catch (e) { "
      "return 'blocked'; } };"
      "const own = await tryFetch('/index.html');"
      "const other = await tryFetch('http://127.0.0.1:9/');"
      "for (let i = 0; i < 100 && violations.length < 2; i++) {"
      " await new Promise((r) => setTimeout(r, 50)); }"
      "return [own, other, violations];");
  EXPECT_EQ(got, R"(["blocked","blocked",["connect-src","connect-src"]])");
}
#endif  // ZORVANE_GEOMETRY_ONLY

#ifndef ZORVANE_GEOMETRY_ONLY
TEST_F(ZORVANE_WINDOW_SUITE, NavigationAwayAndNewWindowsAreRefused) {
  EXPECT_EQ(shell.js("main",
                     "const w = window.open('http://127.0.0.1:9/', '_blank'); return w === null;"),
            "true");
  (void)peer.evaluate("main", "location.href = 'http://127.0.0.1:9/'; return null;");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(shell.js("main", "return location.href;"), "\"zorvane://localhost/index.html\"");
  EXPECT_EQ(desktop.window_labels(), std::vector<std::string>{"main"});
  // Our own pages are still reachable.
  (void)peer.evaluate("main", "location.href = 'index.html?view=ledger'; return null;");
  EXPECT_TRUE(shell.wait_js("main", "return location.search;", "\"?view=ledger\""));
  (void)peer.evaluate("main", "location.href = 'index.html'; return null;");
  EXPECT_TRUE(shell.wait_for_page("main"));
}
#endif  // ZORVANE_GEOMETRY_ONLY

#ifndef ZORVANE_GEOMETRY_ONLY
TEST_F(ZORVANE_WINDOW_SUITE, MessagesFromAPageThatIsNotOursAreRefused) {
  auto workspace = open(workspace_options("ledger"));
  ASSERT_NE(workspace, nullptr);
  ASSERT_TRUE(peer.load_foreign_html("workspace", "<html><body><p>elsewhere</p></body></html>",
                                     "http://127.0.0.1:9/")
                  .ok());
  EXPECT_TRUE(shell.wait_js("workspace", "return location.origin;", "\"http://127.0.0.1:9\""));
  const size_t calls_before = shell.dispatcher().calls().size();
  const std::string post =
      "const post = (m) => window.webkit.messageHandlers.zorvane.postMessage(JSON.stringify(m));"
      "return [await post({cmd: 'test_echo', args: {value: 1}}),"
      " await post({cmd: 'plugin:window|set_size', args: {width: 900, height: 900}})];";
  const std::string got = shell.js("workspace", post);
  EXPECT_EQ(
      got,
      R"(["{\"ok\":false,\"error\":\"message refused: the sending page is not one of the program's own\"}",)"
      R"("{\"ok\":false,\"error\":\"message refused: the sending page is not one of the program's own\"}"])");
  EXPECT_EQ(shell.dispatcher().calls().size(), calls_before);
  EXPECT_NE(*workspace->inner_size(), (PhysicalSize{900, 900}));
}
#endif  // ZORVANE_GEOMETRY_ONLY

#ifndef ZORVANE_GEOMETRY_ONLY
TEST_F(ZORVANE_WINDOW_SUITE, ChineseTextRendersWithGlyphs) {
  auto main = desktop.get_window("main");
  ASSERT_TRUE(main->set_size({420, 200}).ok());
  EXPECT_EQ(
      shell.js(
          "main",
          "document.querySelector('#root').innerHTML = '<div style=\"background:#161914;"
          "height:100%;padding:4px\"><p style=\"font-size:32px;margin:8px;color:#fff\">账本收银台 "
          "设置</p><p style=\"font-size:20px;margin:8px;"
          "color:#8be28b;font-family:var(--font-retro)\">等待数据 未命名项目 0.2.25</p></div>';"
          "await document.fonts.ready;"
          "return document.fonts.check('32px \"Noto Sans CJK SC\"');"),
      "true");
  // The page's fonts give Chinese glyphs distinct widths; missing glyphs would all be one box.
  EXPECT_EQ(shell.js("main",
                     "const c = document.createElement('canvas').getContext('2d');"
                     "c.font = '32px ' + getComputedStyle(document.body).fontFamily;"
                     "const han = c.measureText('账').width, latin = c.measureText('i').width;"
                     "return han > 2 * latin && han >= 28;"),
            "true");
  std::this_thread::sleep_for(300ms);
  const char* keep = std::getenv("ZORVANE_TEST_SCREENSHOT_DIR");
  testing::TempDir tmp;
  const std::string path =
      (keep != nullptr ? std::filesystem::path(keep) : tmp.path()) / "chinese-text.png";
  ASSERT_TRUE(peer.snapshot_png("main", path).ok());
  const std::string png = testing::read_file(path);
  EXPECT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  (void)peer.evaluate("main", "location.reload(); return null;");
  ASSERT_TRUE(main->set_size({250, 270}).ok());
  EXPECT_TRUE(shell.wait_for_page("main"));
}
#endif  // ZORVANE_GEOMETRY_ONLY

// A page asking for a window larger than any screen gets one the screen's size, and its page
// goes on answering.
TEST_F(ZORVANE_WINDOW_SUITE, APageCannotSizeItsWindowPastTheScreen) {
  auto main = desktop.get_window("main");
  ASSERT_NE(main, nullptr);
  const int s = test_scale();
  for (const char* size : {"{width: 1e9, height: 1e9}", "{width: 5000, height: 300}"}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(shell.js("main", std::string("return await window.__ZORVANE__.invoke("
                                           "'plugin:window|set_size', ") +
                                   size + ");"),
              "null");
    PhysicalSize inner;
    for (int i = 0; i < 100 && inner.width != 1920 / s * s; ++i) {
      std::this_thread::sleep_for(50ms);
      inner = main->inner_size().value_or({});
    }
    EXPECT_EQ(inner.width, 1920 / s * s);
    EXPECT_LE(inner.height, 1080);
    EXPECT_TRUE(shell.wait_js("main", "return document.readyState === 'complete';", "true"));
  }
  ASSERT_TRUE(main->set_size({250, 270}).ok());
}

#ifndef ZORVANE_GEOMETRY_ONLY
// Runs last: the web processes are killed as the out-of-memory killer would; every window loads
// its page again in a new one, whose calls reach the core.
TEST_F(ZORVANE_WINDOW_SUITE, EveryPageComesBackWhenTheWebProcessIsKilled) {
  auto workspace = open(workspace_options("ledger"));
  ASSERT_NE(workspace, nullptr);
  const std::vector<std::string> labels = {"main", "workspace"};
  for (const std::string& label : labels) {
    EXPECT_EQ(shell.js(label, "window.beforeTheKill = true; return 1;"), "1");
  }
  const std::vector<pid_t> killed = web_processes();
  ASSERT_FALSE(killed.empty());
  for (pid_t pid : killed) ASSERT_EQ(kill(pid, SIGKILL), 0);
  for (const std::string& label : labels) {
    SCOPED_TRACE(label);
    EXPECT_TRUE(
        shell.wait_js(label,
                      "return window.beforeTheKill === undefined && "
                      "document.readyState === 'complete' && "
                      "!!document.querySelector('#root > *') && "
                      "(await window.__ZORVANE__.invoke('plugin:window|scale_factor')) > 0;",
                      "true"));
  }
  const std::vector<pid_t> now = web_processes();
  EXPECT_FALSE(now.empty());
  for (pid_t pid : now) EXPECT_EQ(std::count(killed.begin(), killed.end(), pid), 0);
}
#endif  // ZORVANE_GEOMETRY_ONLY

}  // namespace
}  // namespace zorvane::shell::gtk
