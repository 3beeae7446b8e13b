// The main window of the program as the user meets it, under Xvfb (with-display.sh; the test's
// screen is ZORVANE_TEST_SCREEN): the application wired to the GTK desktop as main.cpp does,
// over a fresh ledger and a Codex home whose session log the test appends to. The page is
// driven only where a user would click; sizes and places are read from the window itself.
// Each test builds its own desktop and needs a process of its own (ctest runs them so).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/dispatcher.h"
#include "app/services.h"
#include "app/startup.h"
#include "page_shell.h"
#include "shell/app_context.h"
#include "shell/gtk/gtk_desktop.h"
#include "shell/gtk/test_peer.h"
#include "testing/testing.h"
#include "util/json_read.h"
#include "util/runtime.h"
#include "x_pointer.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kLogName =
    "sessions/2026/12/16/rollout-2026-12-16T06-53-24-01a27da0-9123-7af3-b46c-290e02ca9edf.jsonl";

// The lines of a real one-turn session log: [0] opens the session, the rest are the turn.
std::vector<std::string> single_turn_lines() {
  std::istringstream in(testing::read_file(testing::fixtures_dir() / "codex-logs" /
                                           "single-turn-cli-0.177" / kLogName));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

// A home with an empty ledger folder and a Codex home holding the opening of one session log;
// a provider other than OpenAI, so no quota query runs.
class ProgramHome {
 public:
  ProgramHome() {
    // The test has its process to itself: the variables are set for good.
    const std::string root = home_.path().string();
    for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
             {"HOME", root},
             {"XDG_DATA_HOME", root + "/data"},
             {"XDG_CONFIG_HOME", root + "/config"},
             {"XDG_CACHE_HOME", root + "/cache"},
             {"CODEX_HOME", root + "/codex"},
             // Nothing answers there: the price refresh fails at once, off the network.
             {"ZORVANE_TEST_PRICING_ORIGIN", "https://127.0.0.1:9"},
             {"ZORVANE_TEST_UPDATE_ORIGIN", "https://127.0.0.1:9"}}) {
      setenv(name, value.c_str(), 1);
    }
    testing::write_file(home_ / "codex" / "config.toml", "model_provider = \"local-test\"\n");
    testing::write_file(log_path(), single_turn_lines()[0]);
  }
  std::filesystem::path log_path() const { return home_ / "codex" / kLogName; }
  std::filesystem::path config_path() const { return home_ / "codex" / "config.toml"; }

 private:
  testing::TempDir home_;
};

// The program's own composition (as main.cpp builds it) with the sounds recorded, on the
// test desktop, which can run scripts in the page and take its picture.
class Program {
 public:
  explicit Program(std::function<void(app::Services&)> adjust = {}) {
    app::Services services = app::default_services();
    services.play_sound = [this](std::string_view effect) {
      std::lock_guard<std::mutex> lock(mu_);
      sounds_.emplace_back(effect);
      return Status();
    };
    services.sync_autostart = [](bool) { return Status(); };
    // The keepers run on detached threads for the life of a process (the program leaves with
    // _Exit); here the desktop ends before the process does, so they are not started.
    services.run_taskbar_monitor_keeper = nullptr;
    services.run_desktop_widget_keeper = nullptr;
    if (adjust) adjust(services);
    shell::gtk::PageShell::Hooks hooks;
    hooks.adjust_context = [](shell::AppContext& context) {
      context.main_window.keep_on_close_request = true;
    };
    hooks.configure = [this, &services](shell::gtk::GtkDesktop& desktop) {
      std::shared_ptr<shell::Desktop> handle(&desktop, [](shell::Desktop*) {});
      application_ = std::make_shared<app::Application>(handle, *runtime_, std::move(services));
      desktop.set_dispatcher(std::make_shared<app::Dispatcher>(application_));
    };
    hooks.setup = [this](shell::gtk::GtkDesktop&) { return app::setup_app(*application_); };
    auto started = shell::gtk::PageShell::start(std::move(hooks));
    if (!started.ok()) {
      ADD_FAILURE() << started.error().message;
      return;
    }
    shell_ = std::move(started).value();
  }

  // The keepers and the watcher never end, and tasks may still run on the runtime: the
  // runtime and the application are left to the end of the process, as the program does.
  ~Program() {
    shell_.reset();
    (void)runtime_.release();
    new std::shared_ptr<app::Application>(std::move(application_));
  }

  bool started() const { return shell_ != nullptr; }
  shell::gtk::GtkDesktop& desktop() { return shell_->desktop(); }

  // Runs `body` in the page of `main` as an async function; answers its value as JSON text.
  std::string js(const std::string& body) {
    Result<json::Value> v = shell_->run("main", body, 5s);
    return v.ok() ? v.value().dump() : "<error: " + v.error().message + ">";
  }

  // Polls until `body` answers `expected` (JSON text), for at most `limit`.
  bool wait_js(const std::string& body, const std::string& expected,
               std::chrono::milliseconds limit = 20s) {
    std::string last;
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end;) {
      last = js(body);
      if (last == expected) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << body << " answered " << last << ", wanted " << expected;
    return false;
  }

  Geometry main_geometry() {
    std::shared_ptr<shell::Window> w = desktop().get_window("main");
    if (w == nullptr) return {};
    auto size = w->outer_size();
    auto pos = w->outer_position();
    if (!size.ok() || !pos.ok()) return {};
    return {pos->x, pos->y, static_cast<int>(size->width), static_cast<int>(size->height)};
  }

  // Polls until the main window has the size (and, when `place` is set, the place) wanted.
  bool wait_geometry(const Geometry& wanted, bool place, std::chrono::milliseconds limit = 20s) {
    Geometry last;
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end;) {
      last = main_geometry();
      if (last.width == wanted.width && last.height == wanted.height &&
          (!place || (last.x == wanted.x && last.y == wanted.y))) {
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "main is " << last << ", wanted " << wanted;
    return false;
  }

  std::vector<std::string> sounds() {
    std::lock_guard<std::mutex> lock(mu_);
    return sounds_;
  }

  void snapshot(const std::string& name) {
    const char* dir = std::getenv("ZORVANE_TEST_SCREENSHOT_DIR");
    if (dir == nullptr) return;
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(shell::gtk::GtkDesktopTestPeer(desktop())
                    .snapshot_png("main", (std::filesystem::path(dir) / name).string())
                    .ok());
  }

 private:
  std::unique_ptr<Runtime> runtime_ = std::make_unique<Runtime>();
  std::shared_ptr<app::Application> application_;
  std::unique_ptr<shell::gtk::PageShell> shell_;
  std::mutex mu_;
  std::vector<std::string> sounds_;
};

// The test screen is 1366 x 768 at scale 1.
constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;

// The printed slip's animations that have not finished ([] once it has unrolled and every
// block of it has faded in): they start on the page's next frame, which a busy machine
// delays, so no fixed time covers them.
// Dismisses the finished import's notice once it is there: while the import runs its button
// cancels the import instead, and a click before the notice comes is lost.
constexpr const char* kDismissImportNotice =
    "const b = document.querySelector('.import-job-notice .is-dismiss');"
    "if (!b) return false; b.click(); return true;";

constexpr const char* kPrintedOut =
    "const slip = document.querySelector('.receipt');"
    "return slip ? slip.getAnimations({subtree: true}).filter((a) => a.playState !== 'finished')"
    ".map((a) => a.animationName + ' ' + a.playState + ' ' + a.currentTime) : ['no slip'];";

TEST(MainWindow, FirstRunThenTheWidgetPrintsTearsAndSnaps) {
  ProgramHome home;
  Program program;
  ASSERT_TRUE(program.started());

  // First run: 680 x 780 does not fit 768 - 80, so 680 x 688, centred.
  ASSERT_TRUE(program.wait_js("return !!document.querySelector('.onboarding-shell')", "true", 60s));
  EXPECT_TRUE(
      program.wait_geometry({(kScreenWidth - 680) / 2, (kScreenHeight - 688) / 2, 680, 688}, true));

  // The user starts with all history and titles kept.
  program.js(
      "document.querySelector('.privacy-switch input').click();"
      "document.querySelector('.primary-pixel-button').click();");
  ASSERT_TRUE(program.wait_js("return !!document.querySelector('.compact-shell')", "true"));
  // The finished import of the user hangs its notice below the register until dismissed;
  // the widget keeps the first-run window's top-left corner.
  const Geometry first_run = program.main_geometry();
  EXPECT_TRUE(program.wait_geometry({first_run.x, first_run.y, 250, 395}, true));
  program.snapshot("widget-import-notice.png");
  EXPECT_TRUE(program.wait_js(kDismissImportNotice, "true"));
  EXPECT_TRUE(program.wait_geometry({first_run.x, first_run.y, 250, 270}, true));

  // A Codex turn finishes in the watched log: the printer grows the window and prints.
  const std::vector<std::string> lines = single_turn_lines();
  std::string turn;
  for (size_t i = 1; i < lines.size(); ++i) turn += lines[i];
  testing::append_file(home.log_path(), turn);
  EXPECT_TRUE(program.wait_geometry({0, 0, 250, 645}, false));
  EXPECT_TRUE(program.wait_js("return document.querySelectorAll('.receipt').length", "1"));
  EXPECT_TRUE(program.wait_js(kPrintedOut, "[]"));
  program.snapshot("widget-printed.png");

  // Torn off by hand: after the tear the window is the register's height again.
  program.js("document.querySelector('.tear-button').click();");
  EXPECT_TRUE(program.wait_geometry({0, 0, 250, 270}, false));
  EXPECT_TRUE(program.wait_js("return document.querySelectorAll('.receipt').length", "0"));
  const std::vector<std::string> sounds = program.sounds();
  for (const char* wanted : {"modern-print-start", "modern-paper-tear"}) {
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), wanted), sounds.end()) << wanted;
  }

  // Moved to 50 px left of the right edge: it snaps onto the edge and keeps its y.
  std::shared_ptr<shell::Window> main = program.desktop().get_window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(main->set_position({kScreenWidth - 250 - 50, 200}).ok());
  EXPECT_TRUE(program.wait_geometry({kScreenWidth - 250, 200, 250, 270}, true));
  EXPECT_TRUE(
      program.wait_js("return document.querySelector('.compact-shell').classList.contains("
                      "'is-edge-docked')",
                      "true"));
  // 61 px away is left alone.
  ASSERT_TRUE(main->set_position({kScreenWidth - 250 - 61, 300}).ok());
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(program.main_geometry(), (Geometry{kScreenWidth - 250 - 61, 300, 250, 270}));
}

// Pictures of the boot and first-run screens in the three appearances, when
// ZORVANE_TEST_SCREENSHOT_DIR names a folder; without it the screens are still checked for
// their texts. The quota query is held for a while so the boot screen can be seen.
TEST(MainWindow, BootAndFirstRunScreensInEveryAppearance) {
  ProgramHome home;
  std::filesystem::remove(home.config_path());
  Program program([](app::Services& services) {
    services.query_live_rate_limits = []() -> Result<records::UsageSnapshot> {
      std::this_thread::sleep_for(6s);
      return make_error("stand-in: no quota");
    };
  });
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.wait_js("return document.querySelector('.boot-screen')?.textContent",
                              "\"█正在启动 Zorvane…\"", 60s));
  for (const char* appearance : {"retro", "modern", "liquid"}) {
    program.js(std::string("document.documentElement.dataset.appearance = '") + appearance + "';");
    program.snapshot(std::string("boot-") + appearance + ".png");
  }
  ASSERT_TRUE(program.wait_js("return !!document.querySelector('.onboarding-shell')", "true", 30s));
  program.js("await document.fonts.ready;");
  for (const char* appearance : {"retro", "modern", "liquid"}) {
    program.js(std::string("document.documentElement.dataset.appearance = '") + appearance + "';");
    program.snapshot(std::string("onboarding-") + appearance + ".png");
  }
  // Chinese glyphs, not boxes: the heading's characters are wider than a Latin "i".
  EXPECT_EQ(program.js("const h = document.querySelector('.onboarding-machine h1');"
                       "const c = document.createElement('canvas').getContext('2d');"
                       "c.font = getComputedStyle(h).font;"
                       "return c.measureText('账').width > 2 * c.measureText('i').width;"),
            "true");
}

// The widget's part of a Codex turn, as the user sees it: the turn's start shakes the register,
// its end prints a slip whose figures are those of the receipt in the ledger, and a real press
// on the tear button takes the slip away; a real right click opens the widget's menu instead of
// the engine's.
TEST(MainWindow, ATurnShakesTheRegisterPrintsItsReceiptAndTearsOffByHand) {
  ProgramHome home;
  Program program;
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.wait_js("return !!document.querySelector('.onboarding-shell')", "true", 60s));
  program.js("document.querySelector('.primary-pixel-button').click();");
  ASSERT_TRUE(program.wait_js("return !!document.querySelector('.compact-shell')", "true"));
  EXPECT_TRUE(program.wait_js(kDismissImportNotice, "true"));
  EXPECT_TRUE(program.wait_geometry({0, 0, 250, 270}, false));

  // task_started: the case shakes (for 3 s, or until no task runs). The page notes every class
  // the case takes, so a slow poll cannot miss the 3 s.
  program.js(
      "const body = document.querySelector('.register__body'); window.__caseClasses = [];"
      "new MutationObserver(() => window.__caseClasses.push(body.className))"
      ".observe(body, {attributes: true, attributeFilter: ['class']});");
  const std::vector<std::string> lines = single_turn_lines();
  testing::append_file(home.log_path(), lines[1]);
  EXPECT_TRUE(program.wait_js(
      "return window.__caseClasses.includes('register__body is-running is-starting')", "true"));

  // The rest of the turn: the task ends and the printer prints its receipt.
  std::string rest;
  for (size_t i = 2; i < lines.size(); ++i) rest += lines[i];
  testing::append_file(home.log_path(), rest);
  ASSERT_TRUE(program.wait_js("return document.querySelectorAll('.receipt').length", "1"));
  EXPECT_TRUE(program.wait_js("return document.querySelector('.register__body').className",
                              "\"register__body\""));
  const std::string slip =
      "const s = document.querySelector('.receipt');"
      "return [s.querySelector('header small').textContent,"
      " ...Array.from(s.querySelectorAll('.receipt__lines dd'), (d) => d.textContent),"
      " s.querySelector('.receipt__total strong').textContent];";
  EXPECT_EQ(program.js(slip), R"(["NO. 78212410","1,011","100","13","1","1,024"])");
  EXPECT_EQ(program.js("const page = await window.__ZORVANE__.invoke('list_receipts',"
                       " {query: {page: 1, pageSize: 10}});"
                       "const r = page.items[0], u = r.usage;"
                       "return [page.total, r.turnId.slice(-8).toUpperCase(), u.inputTokens,"
                       " u.cachedInputTokens, u.outputTokens, u.reasoningOutputTokens,"
                       " u.totalTokens];"),
            R"([1,"78212410",1011,100,13,1,1024])");
  // The paper is clipped while it unrolls, and a press lands on what is behind the clip.
  EXPECT_TRUE(program.wait_js(kPrintedOut, "[]"));
  program.snapshot("widget-turn-printed.png");

  // A press by the real pointer on the tear button.
  const std::string centre =
      "const r = document.querySelector('.tear-button').getBoundingClientRect();"
      "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];";
  json::ParseResult at = json::parse(program.js(centre));
  ASSERT_TRUE(at.ok() && at.value->is_array());
  const Geometry window = program.main_geometry();
  ASSERT_TRUE(testing::drag_pointer(window.x + static_cast<int>(at.value->items()[0].as_double()),
                                    window.y + static_cast<int>(at.value->items()[1].as_double()),
                                    0, 0, 80ms));
  EXPECT_TRUE(program.wait_js("return document.querySelectorAll('.receipt').length", "0"));
  EXPECT_TRUE(program.wait_geometry({0, 0, 250, 270}, false));

  // A real right click on the screen opens the widget's menu, kept inside the 250 x 270 page,
  // with its first item focused; the page turns the engine's own menu down.
  const Geometry idle = program.main_geometry();
  program.js(
      "window.addEventListener('contextmenu', (e) => setTimeout(() => {"
      " window.__engineMenuRefused = e.defaultPrevented; }), true);");
  ASSERT_TRUE(testing::click_pointer(idle.x + 125, idle.y + 100, 3));
  EXPECT_TRUE(
      program.wait_js("const m = document.querySelector('.compact-context-menu');"
                      "return m && [m.style.left, m.style.top, document.activeElement.textContent,"
                      " window.__engineMenuRefused];",
                      R"(["96px","86px","置于底层",true])"));
  // A press beside the register, outside the menu, closes it.
  ASSERT_TRUE(testing::click_pointer(idle.x + 240, idle.y + 20, 1));
  EXPECT_TRUE(
      program.wait_js("return document.querySelectorAll('.compact-context-menu').length", "0"));
}

}  // namespace
}  // namespace zorvane
