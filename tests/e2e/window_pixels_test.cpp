// The transparent windows' own pixels (XGetImage on the window, what a compositor or the X
// server shows) after sequences that change, move or uncover parts of the page, compared with
// a fresh window showing the same final state: every frame must leave the window exactly as a
// fresh render leaves it. Run on a bare X server and with a compositor (ZORVANE_TEST_COMPOSITOR),
// under which the windows are really transparent. The page runs with a dispatcher of the
// test's own: a fixed dashboard and monitor data the test changes. Pictures of both renders of a
// failed comparison are written under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_windows.h"
#include "page_shell.h"
#include "shell/app_context.h"
#include "shell/embedded_assets.h"
#include "shell/gtk/gtk_desktop.h"
#include "shell/gtk/test_peer.h"
#include "taskbar/taskbar_window.h"
#include "testing/testing.h"
#include "util/rfc3339.h"
#include "window_picture.h"
#include "x_pointer.h"

// Xlib last: its macros (Status, None, Bool) would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace zorvane::shell::gtk {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s) {
  return testing::eventually(condition, timeout, 50ms);
}

std::string settings_json(const std::string& appearance, bool disk) {
  return R"({"onboardingComplete":true,"historyScope":"all","includeTitles":false,)"
         R"("windowLayer":"top","allowDragging":true,"recommendedPosition":false,)"
         R"("autostart":false,"compactMode":true,"appearance":")" +
         appearance +
         R"(","showEquivalentCost":true,"quotaDisplayStyle":"week","soundEnabled":false,)"
         R"("taskbarMonitorEnabled":true,"taskbarMonitorAllowDragging":false,)"
         R"("taskbarMonitorPosition":null,"performanceMonitorEnabled":true,)"
         R"("performanceMetrics":{"cpu":true,"memory":true,"disk":)" +
         std::string(disk ? "true" : "false") + R"(,"network":true}})";
}

constexpr std::string_view kUsage =
    R"({"observedAt":"2026-12-16T08:00:00Z","source":"app-server","limitId":null,)"
    R"("limitName":null,"planType":"plus","primary":{"scope":"primary","usedPercent":28.0,)"
    R"("remainingPercent":72.0,"windowMinutes":300,"resetsAt":0},"secondary":{"scope":)"
    R"("secondary","usedPercent":55.0,"remainingPercent":45.0,"windowMinutes":10080,)"
    R"("resetsAt":0}})";

std::string receipt_json(const std::string& turn, int64_t total) {
  return R"({"turnId":")" + turn +
         R"(","sessionId":"pixels-session","startedAt":"2026-12-16T08:00:00Z",)"
         R"("completedAt":"2026-12-16T08:01:00Z","projectPath":"/home/user/ledger",)"
         R"("projectName":"ledger","model":"gpt-5.2-codex","title":"像素测试",)"
         R"("usage":{"inputTokens":36420,"cachedInputTokens":28160,"cacheWriteInputTokens":0,)"
         R"("outputTokens":2840,"reasoningOutputTokens":728,"totalTokens":)" +
         std::to_string(total) + "}}";
}

// A fixed dashboard for `main` and monitor data for the strip, both changed by the test.
class PixelsDispatcher : public CommandDispatcher {
 public:
  bool dispatch(Call& call) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (call.command == "get_dashboard") {
      const std::string period =
          R"({"amountUsd":null,"pricedReceipts":0,"unpricedReceipts":0,"status":"unavailable"})";
      call.reply->resolve(
          R"({"usage":)" + std::string(kUsage) +
          R"(,"usageMode":"subscription","summary":{"todayTokens":0,"weekTokens":0,)"
          R"("monthTokens":0,"allTokens":0,"inputTokens":0,"cachedInputTokens":0,)"
          R"("outputTokens":0,"reasoningOutputTokens":0,"turnCount":0,"cost":{"today":)" +
          period + R"(,"week":)" + period + R"(,"month":)" + period + R"(,"all":)" + period +
          R"(,"pricingVersion":"test","pricingSourceUrl":"","pricingSourceUrls":[],)"
          R"("pricingOrigin":"bundled","pricingUpdatedAt":"2026-12-16T08:00:00Z",)"
          R"("pricingError":null}},"dailyUsage":[],"recentReceipts":[],"settings":)" +
          settings_json(appearance, disk) +
          R"(,"sourceStatus":"connected","lastSuccessAt":null,"usageError":null,)"
          R"("activeTaskCount":0,"importProgress":null,"historyRebuildRequired":false})");
      return true;
    }
    if (call.command == "get_monitor_data") {
      // A stale sample was taken a minute ago.
      const std::string now = rfc3339::format_utc_offset(
          rfc3339::now() - (stale ? std::chrono::minutes(1) : std::chrono::minutes(0)));
      call.reply->resolve(
          R"({"usage":)" + std::string(kUsage) + R"(,"available":true,"appearance":")" +
          appearance +
          R"(","allowDragging":false,"vertical":false,"performanceMonitorEnabled":true,)"
          R"("performanceMetrics":{"cpu":true,"memory":true,"disk":)" +
          std::string(disk ? "true" : "false") +
          R"(,"network":true},"performance":{"sampledAt":")" + now +
          R"(","cpuPercent":32.0,"memoryPercent":64.0,"diskPercent":18.0,)"
          R"("uploadBytesPerSecond":)" +
          std::to_string(upload) + R"(,"downloadBytesPerSecond":)" + std::to_string(download) +
          R"(,"errors":{}}})");
      return true;
    }
    if (call.command == "play_sound" || call.command == "save_settings" ||
        call.command == "save_monitor_position" || call.command == "sync_autostart") {
      call.reply->resolve("null");
      return true;
    }
    return false;
  }

  void set(const std::function<void(PixelsDispatcher&)>& change) {
    std::lock_guard<std::mutex> lock(mu_);
    change(*this);
  }

  std::string appearance = "modern";
  bool disk = true;
  int64_t upload = 0;
  int64_t download = 0;
  bool stale = false;

 private:
  std::mutex mu_;
};

using testing::differing_pixels;
using testing::Picture;
using testing::window_pixels;
using testing::write_png;

// The root window's pixels in a rectangle: what the screen shows there.
Picture screen_pixels(int x, int y, int width, int height) {
  Picture out;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return out;
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
  if (image != nullptr) {
    out.width = width;
    out.height = height;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        out.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, col, row)) | 0xff000000u);
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return out;
}

// A light panel (a plain X window of the given colour) on the test's X server.
class Panel {
 public:
  Panel(int x, int y, int width, int height, unsigned long rgb) : d_(XOpenDisplay(nullptr)) {
    XSetWindowAttributes a{};
    a.background_pixel = rgb;
    a.override_redirect = True;
    w_ = XCreateWindow(d_, DefaultRootWindow(d_), x, y, width, height, 0, CopyFromParent,
                       InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
    XMapWindow(d_, w_);
    XLowerWindow(d_, w_);
    XSync(d_, False);
  }
  ~Panel() {
    XDestroyWindow(d_, w_);
    XCloseDisplay(d_);
  }

 private:
  Display* d_;
  ::Window w_;
};

bool compositor_asked() { return std::getenv("ZORVANE_TEST_COMPOSITOR") != nullptr; }

// A key press and release on the test's X server, to the window that has the keyboard.
bool press_key(KeySym key) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  const KeyCode code = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, code, True, 0);
  XFlush(d);
  std::this_thread::sleep_for(30ms);
  XTestFakeKeyEvent(d, code, False, 0);
  XFlush(d);
  XCloseDisplay(d);
  return true;
}

// The strip as the placement makes it on a 40-pixel band: `width` for the rings shown.
WindowOptions strip_options(int width) {
  WindowOptions o = taskbar::taskbar_monitor_window_options();
  o.width = width;
  o.height = 40;
  o.x = 16;
  o.y = 1040;
  o.visible = true;
  return o;
}

class WindowPixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (compositor_asked()) {
      // The compositor owns the screen's compositing selection once it runs.
      ASSERT_TRUE(eventually(
          [] {
            Display* d = XOpenDisplay(nullptr);
            if (d == nullptr) return false;
            const bool owned = XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != 0;
            XCloseDisplay(d);
            return owned;
          },
          20s))
          << "no compositor came up";
    }
    dispatcher_ = std::make_shared<PixelsDispatcher>();
    PageShell::Hooks hooks;
    hooks.configure = [](GtkDesktop& desktop) { desktop.set_dispatcher(dispatcher_); };
    auto started = PageShell::start(std::move(hooks));
    ASSERT_TRUE(started.ok()) << started.error().message;
    shell_ = std::move(started).value().release();
    ASSERT_TRUE(widget_ready()) << page_state();
  }
  static void TearDownTestSuite() {
    delete shell_;
    shell_ = nullptr;
  }

  void SetUp() override { ASSERT_NE(shell_, nullptr); }

  // The JSON text of what `body` answers in the page of `label`.
  static std::string js(const std::string& label, const std::string& body) {
    Result<std::string> r =
        GtkDesktopTestPeer(shell_->desktop())
            .evaluate(label, "return await (async () => {" + body + "})();", 5s);
    return r.ok() ? r.value() : "<error: " + r.error().message + ">";
  }
  // The page has drawn its last change: no animation runs and two frames have passed.
  static bool settled(const std::string& label) {
    return shell_->wait_until(
        label,
        "if (document.getAnimations().some((a) => a.playState === 'running' || a.pending))"
        " return false;"
        " await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
        " return true;",
        15s);
  }
  static bool widget_ready() {
    return shell_->wait_until("main",
                              "return !!document.querySelector('.register') &&"
                              " !document.querySelector('.compact-footer-notice') &&"
                              " document.querySelector('.crt')?.textContent.includes('45%');",
                              30s) &&
           settled("main");
  }
  // The window's pixels once the page has settled and the frame has reached the X server.
  static Picture settled_pixels(const std::string& label) {
    EXPECT_TRUE(settled(label)) << label;
    std::this_thread::sleep_for(400ms);
    auto window = shell_->desktop().get_window(label);
    if (window == nullptr) return {};
    return window_pixels(*window->native_handle());
  }
  // Whether the engine composites the layers of the window of `label` on the GPU: only its GPU
  // compositor draws `backdrop-filter`, so a red probe with an inverting backdrop over it shows
  // cyan there and red on the CPU. (A view left on the GPU compositor with its layers gone also
  // shows red; its edges are rasterised otherwise than the CPU's, which a comparison with a fresh
  // CPU window finds.) The probe is gone again before this answers.
  static bool drawn_on_gpu(const std::string& label) {
    const std::string add =
        "for (const [id, look] of [['probe-red', 'background:#ff0000'],"
        " ['probe-invert', 'backdrop-filter:invert(1)']]) {"
        " const p = document.createElement('div'); p.id = id;"
        " p.style.cssText = 'position:fixed;left:0;top:0;width:6px;height:6px;"
        "z-index:2147483647;pointer-events:none;' + look; document.body.append(p); }"
        " return true;";
    EXPECT_EQ(js(label, add), "true");
    const Picture probed = settled_pixels(label);
    EXPECT_EQ(js(label,
                 "document.getElementById('probe-red').remove();"
                 " document.getElementById('probe-invert').remove(); return true;"),
              "true");
    EXPECT_TRUE(settled(label));
    if (probed.width < 6) return false;
    const uint32_t pixel = probed.pixels[static_cast<size_t>(probed.width) * 2 + 2];
    EXPECT_TRUE(pixel == 0xff00ffffu || pixel == 0xffff0000u) << std::hex << pixel;
    return pixel == 0xff00ffffu;
  }

  // A new `main` in place of the old one, showing the dashboard.
  static void fresh_main() {
    auto old = shell_->desktop().get_window("main");
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(old->destroy().ok());
    ASSERT_TRUE(eventually([] { return shell_->desktop().get_window("main") == nullptr; }));
    WindowOptions options = main_options();
    auto made = shell_->desktop().create_window(options);
    ASSERT_TRUE(made.ok()) << made.error().message;
    ASSERT_TRUE(widget_ready()) << page_state();
  }
  static std::string page_state() {
    return js("main",
              "return [document.querySelector('#root')?.firstElementChild?.className,"
              " document.querySelector('.compact-footer-notice')?.textContent, "
              "!!document.querySelector('.register'), document.querySelector('.crt')?.textContent,"
              " document.getAnimations().filter((a) => a.playState === 'running')"
              ".map((a) => a.animationName + ' ' + (a.effect?.target?.className ?? ''))];");
  }
  static WindowOptions main_options() {
    auto context = app::create_app_context(embedded_assets());
    EXPECT_TRUE(context.ok());
    return context.ok() ? context.value().main_window : WindowOptions{};
  }

  // A strip of 300 pixels (rates at 0, a fresh sample) from strip_options().
  static std::shared_ptr<Window> open_strip() {
    dispatcher_->set([](PixelsDispatcher& d) {
      d.upload = 0;
      d.download = 0;
      d.stale = false;
    });
    auto made = shell_->desktop().create_window(strip_options(300));
    EXPECT_TRUE(made.ok()) << made.error().message;
    return made.ok() ? *made : nullptr;
  }

  // The rate text of `strip` (open_strip()) changes several times and comes back to its first
  // rates; compared with a fresh strip in its place. Answers the fresh strip, open.
  std::shared_ptr<Window> strip_rates_against(const std::shared_ptr<Window>& strip,
                                              const std::string& name) {
    if (strip == nullptr) return nullptr;
    const std::string label(taskbar::kTaskbarMonitorLabel);
    const std::string network =
        "return document.querySelector('.monitor-network')?.getAttribute('aria-label');";
    struct Rates {
      int64_t up, down;
      const char* text;
    } rates[] = {{0, 0, "\"网速 上传 0 B/s，下载 0 B/s\""},
                 {128000, 2400000, "\"网速 上传 128 KB/s，下载 2.4 MB/s\""},
                 {888, 5, "\"网速 上传 888 B/s，下载 5 B/s\""},
                 {2400000, 128000, "\"网速 上传 2.4 MB/s，下载 128 KB/s\""},
                 {0, 0, "\"网速 上传 0 B/s，下载 0 B/s\""}};
    dispatcher_->set([](PixelsDispatcher& d) {
      d.upload = 0;
      d.download = 0;
    });
    EXPECT_TRUE(eventually([&] { return js(label, network) == rates[0].text; }));
    for (const Rates& r : rates) {
      dispatcher_->set([&](PixelsDispatcher& d) {
        d.upload = r.up;
        d.download = r.down;
      });
      EXPECT_TRUE(eventually([&] { return js(label, network) == r.text; })) << js(label, network);
    }
    const Picture after = settled_pixels(label);
    EXPECT_TRUE(strip->destroy().ok());
    auto fresh = shell_->desktop().create_window(strip_options(300));
    EXPECT_TRUE(fresh.ok());
    if (!fresh.ok()) return nullptr;
    EXPECT_TRUE(eventually([&] { return js(label, network) == rates[0].text; }));
    expect_same(name, after, settled_pixels(label));
    return *fresh;
  }

  // The widget's context menu opened and closed with Escape; compared with a fresh `main`.
  void context_menu_against(const std::string& name) {
    auto main = shell_->desktop().get_window("main");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main->set_position({400, 300}).ok());
    ASSERT_TRUE(eventually([&] { return main->outer_position()->x == 400; }));
    ASSERT_TRUE(settled("main"));
    ASSERT_TRUE(testing::click_pointer(400 + 60, 300 + 150, 3));
    const std::string menu = "return !!document.querySelector('.compact-context-menu');";
    ASSERT_TRUE(eventually([&] { return js("main", menu) == "true"; }));
    ASSERT_TRUE(settled("main"));
    ASSERT_TRUE(press_key(XK_Escape));
    ASSERT_TRUE(eventually([&] { return js("main", menu) == "false"; }));
    const Picture after = settled_pixels("main");
    fresh_main();
    expect_same(name, after, settled_pixels("main"));
  }

  void expect_same(const std::string& name, const Picture& after, const Picture& fresh) {
    ASSERT_GT(after.width, 0);
    const size_t differing = differing_pixels(after, fresh);
    const std::string variant = compositor_asked() ? "composited" : "bare";
    std::fprintf(stderr, "[ measure ] %s (%s): %dx%d, %zu pixels differ from a fresh window\n",
                 name.c_str(), variant.c_str(), after.width, after.height, differing);
    // Anti-aliased edges may round apart by a trace (a thousandth of the window at most); a
    // smear is hundreds of pixels.
    const size_t allowed = std::max<size_t>(8, after.pixels.size() / 1000);
    if (differing > allowed) {
      const std::filesystem::path dir = std::filesystem::path(ZORVANE_WINDOW_PIXELS_DIR) / variant;
      std::filesystem::create_directories(dir);
      write_png(after, dir / (name + "-after.png"));
      write_png(fresh, dir / (name + "-fresh.png"));
      ADD_FAILURE() << name << ": " << differing << " pixels differ from a fresh window ("
                    << after.width << "x" << after.height << " against " << fresh.width << "x"
                    << fresh.height << "); pictures in " << dir;
    }
  }

  static PageShell* shell_;
  static std::shared_ptr<PixelsDispatcher> dispatcher_;
};

PageShell* WindowPixels::shell_ = nullptr;
std::shared_ptr<PixelsDispatcher> WindowPixels::dispatcher_;

TEST_F(WindowPixels, TheStripsRateTextChangingSeveralTimes) {
  std::shared_ptr<Window> fresh = strip_rates_against(open_strip(), "strip-rates");
  ASSERT_NE(fresh, nullptr);
  const std::string label(taskbar::kTaskbarMonitorLabel);
  // A metric turned off: the strip narrows by one ring, as the placement sizes it.
  dispatcher_->set([](PixelsDispatcher& d) { d.disk = false; });
  ASSERT_TRUE(fresh->set_size({265, 40}).ok());
  ASSERT_TRUE(eventually([&] {
    return js(label,
              "return [document.querySelectorAll('.performance-ring').length, innerWidth];") ==
           "[2,265]";
  }));
  const Picture narrowed = settled_pixels(label);
  ASSERT_TRUE(fresh->destroy().ok());
  auto narrow = shell_->desktop().create_window(strip_options(265));
  ASSERT_TRUE(narrow.ok());
  ASSERT_TRUE(eventually([&] {
    return js(label, "return document.querySelectorAll('.performance-ring').length;") == "2";
  }));
  expect_same("strip-metric-off", narrowed, settled_pixels(label));
  ASSERT_TRUE((*narrow)->destroy().ok());
  dispatcher_->set([](PixelsDispatcher& d) { d.disk = true; });
}

// Rates written onto the strip, then a sample that turns stale: the strip shows dashes, as a
// fresh strip with that sample does, and none of the written rates is left.
TEST_F(WindowPixels, TheStripsRatesGiveWayToDashesWhenTheSampleTurnsStale) {
  std::shared_ptr<Window> strip = open_strip();
  ASSERT_NE(strip, nullptr);
  const std::string label(taskbar::kTaskbarMonitorLabel);
  const std::string network =
      "return document.querySelector('.monitor-network')?.getAttribute('aria-label');";
  ASSERT_TRUE(eventually([&] { return js(label, network) == "\"网速 上传 0 B/s，下载 0 B/s\""; }));
  dispatcher_->set([](PixelsDispatcher& d) {
    d.upload = 2400000;
    d.download = 128000;
  });
  ASSERT_TRUE(
      eventually([&] { return js(label, network) == "\"网速 上传 2.4 MB/s，下载 128 KB/s\""; }));
  dispatcher_->set([](PixelsDispatcher& d) { d.stale = true; });
  const std::string dashes = "\"网速 上传 —，下载 —：等待采样或数据已过期\"";
  ASSERT_TRUE(eventually([&] { return js(label, network) == dashes; }));
  const Picture after = settled_pixels(label);
  ASSERT_TRUE(strip->destroy().ok());
  auto fresh = shell_->desktop().create_window(strip_options(300));
  ASSERT_TRUE(fresh.ok());
  ASSERT_TRUE(eventually([&] { return js(label, network) == dashes; }));
  expect_same("strip-stale-after-rates", after, settled_pixels(label));
  ASSERT_TRUE((*fresh)->destroy().ok());
  dispatcher_->set([](PixelsDispatcher& d) { d.stale = false; });
}

TEST_F(WindowPixels, AReceiptPrintedTornAndFadedThenASecondOnePrinted) {
  const std::string count = "return document.querySelectorAll('.receipt').length;";
  const std::string number =
      "const r = document.querySelectorAll('.receipt');"
      " return r.length === 1 ? r[0].querySelector('small').textContent : null;";
  shell_->desktop().emit("receipt-created", receipt_json("pixels-turn-0001", 67420));
  ASSERT_TRUE(eventually([&] { return js("main", count) == "1"; }));
  // The page showed the slip before this moment.
  const auto shown = std::chrono::steady_clock::now();
  ASSERT_TRUE(settled("main"));
  // A newer receipt (one that comes more than 3 s after the first was shown) tears the first
  // one, which fades away while the newer one waits ("还有 1 张"), and prints in its place; one
  // that came sooner would only chime.
  std::this_thread::sleep_until(shown + 3100ms);
  shell_->desktop().emit("receipt-created", receipt_json("pixels-turn-0002", 39260));
  ASSERT_TRUE(eventually([&] { return js("main", number) == "\"NO. URN-0002\""; }))
      << js("main", "return document.querySelectorAll('.receipt').length;");
  const Picture after = settled_pixels("main");
  ASSERT_EQ(js("main", "return innerHeight;"), "645");

  fresh_main();
  shell_->desktop().emit("receipt-created", receipt_json("pixels-turn-0002", 39260));
  ASSERT_TRUE(eventually([&] { return js("main", number) == "\"NO. URN-0002\""; }));
  expect_same("receipt", after, settled_pixels("main"));
  // The slip goes before the next case.
  ASSERT_EQ(js("main", "document.querySelector('.tear-button').click(); return true;"), "true");
  ASSERT_TRUE(eventually([&] { return js("main", count) == "0"; }));
  ASSERT_TRUE(eventually([&] { return js("main", "return innerHeight;") == "270"; }));
}

TEST_F(WindowPixels, TheContextMenuOpenedAndClosedWithEscape) {
  context_menu_against("context-menu");
}

TEST_F(WindowPixels, AnAppearanceSwitch) {
  const std::string appearance = "return document.documentElement.dataset.appearance;";
  for (const char* to : {"liquid", "retro", "modern", "liquid"}) {
    dispatcher_->set([&](PixelsDispatcher& d) { d.appearance = to; });
    shell_->desktop().emit("settings-updated", settings_json(to, true));
    ASSERT_TRUE(
        eventually([&] { return js("main", appearance) == "\"" + std::string(to) + "\""; }));
    ASSERT_TRUE(settled("main"));
  }
  const Picture after = settled_pixels("main");

  fresh_main();
  ASSERT_TRUE(eventually([&] { return js("main", appearance) == "\"liquid\""; }));
  expect_same("appearance", after, settled_pixels("main"));
  dispatcher_->set([](PixelsDispatcher& d) { d.appearance = "modern"; });
}

}  // namespace
}  // namespace zorvane::shell::gtk

namespace zorvane::shell::gtk {
namespace {

// A compositing manager the test starts and ends itself.
class Compositor {
 public:
  Compositor() {
    char name[] = "xcompmgr";
    char* argv[] = {name, nullptr};
    if (posix_spawnp(&pid_, "xcompmgr", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~Compositor() { stop(); }
  bool running() const { return pid_ > 0; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Without a compositor a transparent window cannot show what lies behind it: its page fills it
// in the appearance's surface colour, and goes clear again when a compositor starts (and back).
// With ZORVANE_TEST_SCREENSHOT_DIR set, pictures of the widget and the strip on a light panel in
// the three appearances go there.
TEST_F(WindowPixels, WithoutACompositorTheWindowsFillThemselvesAndFollowTheCompositor) {
  if (compositor_asked()) GTEST_SKIP() << "needs a bare X server";
  auto main = shell_->desktop().get_window("main");
  ASSERT_NE(main, nullptr);
  const std::string surface = "return document.documentElement.dataset.windowSurface;";
  ASSERT_EQ(js("main", surface), "\"opaque\"");
  // The transparent margin right of the case, in each appearance's surface colour.
  struct Case {
    const char* appearance;
    uint32_t colour;
  } cases[] = {{"retro", 0xffeee5c9}, {"modern", 0xfff7f7f4}, {"liquid", 0xffeef6fc}};
  const char* dir = std::getenv("ZORVANE_TEST_SCREENSHOT_DIR");
  const Panel panel(0, 990, 1920, 90, 0xe6e9ec);
  auto strip = shell_->desktop().create_window(strip_options(300));
  ASSERT_TRUE(strip.ok());
  const std::string strip_label(taskbar::kTaskbarMonitorLabel);
  ASSERT_TRUE((*strip)->set_position({16, 1015}).ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appearance);
    dispatcher_->set([&](PixelsDispatcher& d) { d.appearance = c.appearance; });
    shell_->desktop().emit("settings-updated", settings_json(c.appearance, true));
    const std::string wanted = std::string("\"") + c.appearance + "\"";
    ASSERT_TRUE(eventually([&] {
      return js("main", "return document.documentElement.dataset.appearance;") == wanted &&
             js(strip_label, "return document.documentElement.dataset.appearance;") == wanted;
    }));
    const Picture widget = settled_pixels("main");
    ASSERT_GT(widget.width, 249);
    EXPECT_EQ(widget.pixels[static_cast<size_t>(widget.width) * 4 + widget.width - 3], c.colour)
        << std::hex << widget.pixels[static_cast<size_t>(widget.width) * 4 + widget.width - 3];
    (void)settled_pixels(strip_label);
    if (dir != nullptr) {
      const PhysicalPosition at = *main->outer_position();
      write_png(screen_pixels(at.x, at.y, widget.width, widget.height),
                std::filesystem::path(dir) / (std::string("widget-bare-") + c.appearance + ".png"));
      write_png(screen_pixels(0, 990, 360, 90),
                std::filesystem::path(dir) / (std::string("strip-bare-") + c.appearance + ".png"));
    }
  }

  Compositor compositor;
  ASSERT_TRUE(compositor.running());
  EXPECT_TRUE(eventually([&] { return js("main", surface) == "\"clear\""; }, 20s));
  EXPECT_TRUE(eventually([&] { return js(strip_label, surface) == "\"clear\""; }));
  const Picture clear = settled_pixels("main");
  ASSERT_GT(clear.width, 249);
  EXPECT_EQ(clear.pixels[static_cast<size_t>(clear.width) * 4 + clear.width - 3] >> 24, 0u);
  compositor.stop();
  EXPECT_TRUE(eventually([&] { return js("main", surface) == "\"opaque\""; }, 20s));
  ASSERT_TRUE((*strip)->destroy().ok());
  dispatcher_->set([](PixelsDispatcher& d) { d.appearance = "modern"; });
  shell_->desktop().emit("settings-updated", settings_json("modern", true));
}

// Windows drawn on the CPU move to the GPU compositor when a compositor starts, and back to the
// CPU when it ends; every frame after either switch leaves them as a fresh window leaves them.
// The page is never loaded again: a receipt being printed across either switch carries on
// printing.
TEST_F(WindowPixels, TheDrawingFollowsTheCompositorBothWaysAndThePagesCarryOn) {
  if (compositor_asked()) GTEST_SKIP() << "needs a bare X server";
  const std::string surface = "return document.documentElement.dataset.windowSurface;";
  const std::string count = "return document.querySelectorAll('.receipt').length;";
  const std::string mark = "window.pixelsMark = 'kept'; return true;";
  const std::string marked = "return window.pixelsMark ?? null;";
  const std::string strip_label(taskbar::kTaskbarMonitorLabel);
  // Across each switch: the page keeps its state, and a receipt printing goes on and is torn.
  const auto switch_while_printing = [&](const std::string& turn, const char* now,
                                         const std::function<void()>& change) {
    ASSERT_EQ(js("main", mark), "true");
    ASSERT_EQ(js(strip_label, mark), "true");
    shell_->desktop().emit("receipt-created", receipt_json(turn, 67420));
    ASSERT_TRUE(eventually([&] { return js("main", count) == "1"; }));
    change();
    ASSERT_TRUE(eventually([&] { return js("main", surface) == now; }));
    ASSERT_TRUE(eventually([&] { return js(strip_label, surface) == now; }));
    EXPECT_EQ(js("main", marked), "\"kept\"");
    EXPECT_EQ(js(strip_label, marked), "\"kept\"");
    EXPECT_EQ(js("main", count), "1");
    ASSERT_TRUE(eventually([&] { return js("main", "return innerHeight;") == "645"; }));
    ASSERT_TRUE(settled("main"));
    ASSERT_EQ(js("main", "document.querySelector('.tear-button').click(); return true;"), "true");
    ASSERT_TRUE(eventually([&] { return js("main", count) == "0"; }));
    ASSERT_TRUE(eventually([&] { return js("main", "return innerHeight;") == "270"; }));
  };
  ASSERT_EQ(js("main", surface), "\"opaque\"");
  std::shared_ptr<Window> strip = open_strip();
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(eventually([&] { return js(strip_label, surface) == "\"opaque\""; }));
  EXPECT_FALSE(drawn_on_gpu("main"));
  EXPECT_FALSE(drawn_on_gpu(strip_label));

  Compositor compositor;
  ASSERT_TRUE(compositor.running());
  switch_while_printing("pixels-turn-0101", "\"clear\"", [] {});
  EXPECT_TRUE(eventually([] { return drawn_on_gpu("main"); }));
  EXPECT_TRUE(eventually([&] { return drawn_on_gpu(strip_label); }));
  EXPECT_EQ(js("main", marked), "\"kept\"");
  EXPECT_EQ(js(strip_label, marked), "\"kept\"");
  strip = strip_rates_against(strip, "switched-on-strip-rates");
  ASSERT_NE(strip, nullptr);
  context_menu_against("switched-on-context-menu");

  switch_while_printing("pixels-turn-0102", "\"opaque\"", [&] { compositor.stop(); });
  EXPECT_TRUE(eventually([] { return !drawn_on_gpu("main"); }));
  EXPECT_TRUE(eventually([&] { return !drawn_on_gpu(strip_label); }));
  EXPECT_EQ(js("main", marked), "\"kept\"");
  EXPECT_EQ(js(strip_label, marked), "\"kept\"");
  strip = strip_rates_against(strip, "switched-off-strip-rates");
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(strip->destroy().ok());
  context_menu_against("switched-off-context-menu");
}

}  // namespace
}  // namespace zorvane::shell::gtk
