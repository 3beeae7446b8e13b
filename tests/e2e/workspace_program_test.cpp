// The workspace window of the real program under Xvfb: the application wired as main.cpp wires
// it (its start-up, dispatcher and every command over a real ledger), in this process, so the
// test can choose the tray's entries and look into the pages. The ledger is imported by the
// headless driver from the Codex logs of tests/fixtures; the ledger page must show what
// `zorvane-driver summary` reads from it.
//
// A real pointer's clicks on a settings switch far down the page leave the window's pixels as a
// fresh render of the same state leaves them. The window's page runs in a web process of its
// own, which ends when the window closes.
//
// ZORVANE_SHOTS=DIR also writes pictures of both pages in the three appearances to DIR.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/dispatcher.h"
#include "app/services.h"
#include "app/startup.h"
#include "page_shell.h"
#include "shell/app_context.h"
#include "shell/gtk/gtk_desktop.h"
#include "shell/gtk/test_peer.h"
#include "shell/headless_tray.h"
#include "shell/tray.h"
#include "testing/testing.h"
#include "util/json_read.h"
#include "util/runtime.h"
#include "window_picture.h"
#include "x_pointer.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One Codex home holding every fixture case's sessions (distinct rollout files).
void gather_fixture_logs(const fs::path& home) {
  for (const auto& entry : fs::directory_iterator(testing::fixtures_dir() / "codex-logs")) {
    fs::copy(entry.path() / "sessions", home / "sessions",
             fs::copy_options::recursive | fs::copy_options::skip_existing);
  }
}

// The ledger page's token text for a count (integers only, as the summary holds).
std::string token_text(int64_t n) {
  auto trimmed = [](double v) {
    const int digits = v >= 100 ? 0 : v >= 10 ? 1 : 2;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    return s;
  };
  if (n >= 100000000) return trimmed(n / 1e8) + " 亿";
  if (n >= 10000) return trimmed(n / 1e4) + " 万";
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
  return digits;
}

class WorkspaceProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    gather_fixture_logs(codex_home_.path());
    // The ledger folder the program finds under XDG_DATA_HOME.
    const std::string data = (home_ / "data" / "cn.pellora.zorvane").string();
    testing::ProcessResult imported = testing::run_driver(
        {"invoke", "initialize_history", R"({"scope":"all","includeTitles":true})", "--data", data,
         "--codex-home", codex_home_.path().string()});
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    testing::ProcessResult summary = testing::run_driver({"summary", "--data", data});
    ASSERT_EQ(summary.exit_code, 0) << summary.err;
    json::ParseResult parsed = json::parse(summary.out);
    ASSERT_TRUE(parsed.ok()) << summary.out;
    summary_ = std::move(parsed.value);

    Status opened = shell::gtk::open_test_desktop(context_, desktop_);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    peer_ = std::make_unique<shell::gtk::GtkDesktopTestPeer>(*desktop_);
    std::shared_ptr<shell::Desktop> handle(desktop_.get(), [](shell::Desktop*) {});

    app::Services services = app::default_services();
    // No quota peer, no taskbar strip, no keepers, no sounds: only the workspace is looked at.
    services.query_live_rate_limits = [] {
      return Result<records::UsageSnapshot>(make_error("测试中不查询额度"));
    };
    services.build_tray =
        [this](shell::TrayOptions options) -> Result<std::shared_ptr<shell::Tray>> {
      auto tray = std::make_shared<shell::HeadlessTray>(std::move(options));
      std::lock_guard<std::mutex> lock(mu_);
      choose_tray_ = [tray](std::string id) { tray->activate(id); };
      return std::shared_ptr<shell::Tray>(tray);
    };
    services.sync_taskbar_monitor_window = [](shell::Desktop&, const records::AppSettings&) {
      return Status();
    };
    services.run_taskbar_monitor_keeper = nullptr;
    services.run_desktop_widget_keeper = nullptr;
    services.play_sound = [](std::string_view) { return Status(); };
    services.sync_autostart = [](bool) { return Status(); };
    application_ = std::make_shared<app::Application>(handle, runtime_, std::move(services));
    desktop_->set_dispatcher(std::make_shared<app::Dispatcher>(application_));

    std::promise<Status> started;
    auto started_future = started.get_future();
    loop_ = std::thread([this, &started] {
      exit_code_ = desktop_->run([this, &started](shell::gtk::GtkDesktop&) {
        Status s = app::setup_app(*application_);
        started.set_value(s);
        return s;
      });
      loop_done_.set_value();
      // WebKit's main thread must outlive the engine: park instead of exiting.
      std::promise<void>().get_future().wait();
    });
    ASSERT_EQ(started_future.wait_for(60s), std::future_status::ready);
    Status s = started_future.get();
    ASSERT_TRUE(s.ok()) << s.error().message;
  }

  void TearDown() override {
    if (desktop_ == nullptr || !loop_.joinable()) return;
    desktop_->exit(0);
    EXPECT_EQ(loop_done_.get_future().wait_for(60s), std::future_status::ready);
    loop_.detach();
  }

  // Chooses the tray entry `id` as a click on it would.
  void choose_tray(const std::string& id) {
    std::function<void(std::string)> choose;
    {
      std::lock_guard<std::mutex> lock(mu_);
      choose = choose_tray_;
    }
    ASSERT_TRUE(choose) << "the tray was not built";
    choose(id);
  }

  // Runs `body` as an async function in the page of `label`; the JSON text of its value, or
  // "<error: …>".
  std::string js(const std::string& label, const std::string& body) {
    const std::string wrapped = "const run = async () => {" + body +
                                "\n}; const v = await run(); return v === undefined ? null : v;";
    Result<std::string> r = peer_->evaluate(label, wrapped, 10s);
    return r.ok() ? r.value() : "<error: " + r.error().message + ">";
  }

  // Polls `body` in `label` until its JSON text is `expected`; false after `limit`.
  bool wait_js(const std::string& label, const std::string& body, const std::string& expected,
               std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (desktop_->get_window(label) && js(label, body) == expected) return true;
      std::this_thread::sleep_for(100ms);
    }
    last_ = desktop_->get_window(label) ? js(label, body) : "<no window " + label + ">";
    return false;
  }

  // Whether any animation runs on the page. One that has been created but has not drawn its
  // first frame is pending: it counts as much as a running one.
  static constexpr const char* kAnimating =
      "document.getAnimations().some((a) => a.playState === 'running' || a.pending)";
  // The page has drawn its last change: no animation runs and two frames have passed.
  bool settled(const std::string& label) {
    return wait_js(label,
                   std::string("if (") + kAnimating +
                       ") return false; await new Promise((r) => requestAnimationFrame(() => "
                       "requestAnimationFrame(r))); return true;",
                   "true", 15s);
  }
  // The window's pixels as the X server holds them once the page has settled, two pictures a
  // moment apart agree and the page still animates nothing after the second: a notice that
  // arrives on its own (the quota's failure) may still be coming in, a frame reaches the X
  // server a moment after the page has drawn it, and a starved page may draw no new frame for
  // longer than the moment between the two pictures.
  testing::Picture pixels(const std::string& label) {
    const uint64_t xid = *desktop_->get_window(label)->native_handle();
    testing::Picture last;
    for (int i = 0; i < 40; ++i) {
      EXPECT_TRUE(settled(label)) << last_;
      const testing::Picture first = testing::window_pixels(xid);
      std::this_thread::sleep_for(250ms);
      last = testing::window_pixels(xid);
      if (testing::differing_pixels(first, last) == 0 &&
          js(label, std::string("return ") + kAnimating + ";") == "false") {
        return last;
      }
    }
    ADD_FAILURE() << "the window never held still";
    return last;
  }

  // Clicks the button `find` (a script expression) answers once it is there and enabled: a
  // click on a disabled button is lost, and the page disables its controls while it loads.
  bool click(const std::string& label, const std::string& find) {
    return wait_js(label,
                   "const b = " + find +
                       "; if (!b || b.disabled) return false;"
                       " b.click(); return true;",
                   "true");
  }

  int64_t summary_count(const char* key) const {
    const json::Value* v = summary_->find(key);
    return v != nullptr && v->is_number() ? static_cast<int64_t>(v->as_double()) : -1;
  }

  void shoot(const std::string& page) {
    const char* dir = std::getenv("ZORVANE_SHOTS");
    if (dir == nullptr || *dir == '\0') return;
    fs::create_directories(dir);
    for (const char* look : {"retro", "modern", "liquid"}) {
      js("workspace", std::string("document.documentElement.dataset.appearance = '") + look +
                          "'; await new Promise((r) => setTimeout(r, 400));");
      const std::string path = std::string(dir) + "/workspace-" + page + "-" + look + ".png";
      Status s = peer_->snapshot_png("workspace", path);
      EXPECT_TRUE(s.ok()) << path << ": " << (s.ok() ? "" : s.error().message);
      // The settings sheet is taller than the window: its end too.
      if (page != "settings") continue;
      js("workspace",
         "document.querySelector('.settings-scroll').scrollTop = 1e6;"
         " await new Promise((r) => setTimeout(r, 200));");
      const std::string end = std::string(dir) + "/workspace-settings-end-" + look + ".png";
      EXPECT_TRUE(peer_->snapshot_png("workspace", end).ok()) << end;
      js("workspace", "document.querySelector('.settings-scroll').scrollTop = 0;");
    }
  }

  // The sticky save message in liquid over settings text scrolled under it, as drawn (this
  // window draws no blur) and without the dense fill that stands in for the blur.
  void shoot_save_message() {
    const char* dir = std::getenv("ZORVANE_SHOTS");
    if (dir == nullptr || *dir == '\0') return;
    js("workspace",
       "document.documentElement.dataset.appearance = 'liquid';"
       " document.querySelector('.settings-scroll').scrollTop = 260;"
       " await new Promise((r) => setTimeout(r, 400));");
    EXPECT_TRUE(
        peer_->snapshot_png("workspace", std::string(dir) + "/save-message-liquid.png").ok());
    js("workspace",
       "delete document.documentElement.dataset.backdropBlur;"
       " await new Promise((r) => setTimeout(r, 400));");
    EXPECT_TRUE(
        peer_->snapshot_png("workspace", std::string(dir) + "/save-message-liquid-glass.png").ok());
  }

  testing::TempDir home_;
  testing::TempDir codex_home_;
  testing::ScopedEnv home_env_{"HOME", home_.path().string()};
  testing::ScopedEnv data_env_{"XDG_DATA_HOME", (home_ / "data").string()};
  testing::ScopedEnv config_env_{"XDG_CONFIG_HOME", (home_ / "config").string()};
  testing::ScopedEnv cache_env_{"XDG_CACHE_HOME", (home_ / "cache").string()};
  testing::ScopedEnv codex_env_{"CODEX_HOME", codex_home_.path().string()};
  testing::ScopedEnv cli_env_{"CODEX_CLI_PATH", (home_ / "no-codex").string()};
  // The price refresh goes to a closed loopback port, never to the vendor.
  testing::ScopedEnv pricing_env_{"ZORVANE_TEST_PRICING_ORIGIN", "https://127.0.0.1:9"};
  std::optional<json::Value> summary_;
  Runtime runtime_;
  std::unique_ptr<shell::AppContext> context_;
  std::unique_ptr<shell::gtk::GtkDesktop> desktop_;
  std::unique_ptr<shell::gtk::GtkDesktopTestPeer> peer_;
  std::shared_ptr<app::Application> application_;
  std::mutex mu_;
  std::function<void(std::string)> choose_tray_;  // guarded by mu_
  std::thread loop_;
  std::promise<void> loop_done_;
  int exit_code_ = -1;
  std::string last_;
};

TEST_F(WorkspaceProgram, TrayLedgerShowsTheRealReceiptsThenSettingsSaveReachesTheWidget) {
  // The widget is up once the main page holds a dashboard, its event listeners registered.
  ASSERT_TRUE(wait_js("main", "return !!document.querySelector('.compact-shell');", "true"))
      << last_;
  choose_tray("ledger");

  // The ledger page opens in the new workspace window with the imported receipts.
  const int64_t turns = summary_count("turnCount");
  ASSERT_GT(turns, 8) << "the fixtures should fill more than one page";
  EXPECT_TRUE(
      wait_js("workspace",
              "return document.querySelector('.records-panel__title span')?.textContent ?? '';",
              "\"" + std::to_string(turns) + " 笔\""))
      << last_;
  EXPECT_TRUE(
      wait_js("workspace", "return document.querySelectorAll('button.record-row').length;", "8"))
      << last_;
  const std::string cards =
      "return Array.from(document.querySelectorAll('.summary-card__value')).map((e) => "
      "e.textContent);";
  const std::string expected_cards = "[\"" + token_text(summary_count("todayTokens")) + "\",\"" +
                                     token_text(summary_count("weekTokens")) + "\",\"" +
                                     token_text(summary_count("monthTokens")) + "\",\"" +
                                     token_text(summary_count("allTokens")) + "\"]";
  EXPECT_TRUE(wait_js("workspace", cards, expected_cards)) << last_;
  // The first row is a real receipt of the fixtures, drawn as the selected detail receipt.
  EXPECT_TRUE(wait_js(
      "workspace",
      "return document.querySelector('.detail-receipt__total strong')?.textContent "
      "=== document.querySelector('.record-row.is-selected .record-row__tokens')?.textContent;",
      "true"))
      << last_;
  // The second page holds the rest.
  const std::string page_button = "document.querySelector('button[aria-label=\"第 N 页\"]')";
  const std::string first_page = std::string(page_button).replace(page_button.find('N'), 1, "1");
  const std::string second_page = std::string(page_button).replace(page_button.find('N'), 1, "2");
  const std::string rows = "return document.querySelectorAll('button.record-row').length;";
  ASSERT_TRUE(click("workspace", second_page)) << last_;
  EXPECT_TRUE(wait_js("workspace", rows, std::to_string(turns - 8))) << last_;
  ASSERT_TRUE(click("workspace", first_page)) << last_;
  EXPECT_TRUE(wait_js("workspace", rows, "8")) << last_;
  // WebKit's own form validation refuses a page the ledger does not have; 2 is taken. The
  // field's validity is read at the submit; the page shown once the table is no longer busy
  // (a refused submit starts no load, so it is not busy at all).
  const std::string jump_to =
      "const field = document.getElementById('ledger-jump-page');"
      "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, V);"
      "field.dispatchEvent(new Event('input', { bubbles: true }));"
      "await new Promise((r) => setTimeout(r, 0));"
      "const submit = Array.from(document.querySelectorAll('.ledger-pagination button'))"
      ".find((b) => b.textContent === '跳转');"
      "if (submit.disabled) return 'disabled';"
      "submit.click();"
      "return field.checkValidity();";
  const std::string settled =
      "return document.querySelector('.record-table').getAttribute('aria-busy') === 'false'"
      " ? document.querySelector('.ledger-pagination .is-current').textContent : 'busy';";
  auto jump = [&](const std::string& value) {
    std::string body = jump_to;
    body.replace(body.find("V)"), 1, "'" + value + "'");
    return js("workspace", body);
  };
  for (const char* refused : {"0", "3", "1.5"}) {
    EXPECT_EQ(jump(refused), "false") << refused;
    EXPECT_TRUE(wait_js("workspace", settled, "\"1\"")) << refused << ": " << last_;
  }
  EXPECT_EQ(jump("2"), "true");
  EXPECT_TRUE(wait_js("workspace", settled, "\"2\"")) << last_;
  EXPECT_TRUE(wait_js("workspace", rows, std::to_string(turns - 8))) << last_;
  ASSERT_TRUE(click("workspace", first_page)) << last_;
  EXPECT_TRUE(wait_js("workspace", rows, "8")) << last_;
  shoot("ledger");

  // The tray's 设置 moves the open workspace to the settings page.
  choose_tray("settings");
  EXPECT_TRUE(wait_js("workspace",
                      "return document.querySelector('.settings-header h1')?.textContent ?? '';",
                      "\"Zorvane设置\""))
      << last_;
  EXPECT_TRUE(wait_js("workspace",
                      "return document.querySelector('.settings-identity')?.textContent;",
                      "\"版本 0.2.25\""))
      << last_;
  shoot("settings");

  // A saved appearance reaches the widget window through settings-updated.
  const std::string widget_look = "return document.documentElement.dataset.appearance;";
  const std::string before = js("main", widget_look);
  const std::string next = before == "\"liquid\"" ? "现代" : "液态玻璃";
  const std::string next_value = before == "\"liquid\"" ? "\"modern\"" : "\"liquid\"";
  ASSERT_TRUE(click("workspace",
                    "Array.from(document.querySelectorAll('.appearance-options label'))"
                    ".find((l) => l.textContent === '" +
                        next + "')?.querySelector('input')"))
      << last_;
  EXPECT_TRUE(wait_js("workspace", widget_look, next_value)) << last_;
  EXPECT_EQ(js("main", widget_look), before) << "the widget changes only after the save";
  ASSERT_TRUE(click("workspace",
                    "Array.from(document.querySelectorAll('.settings-header button'))"
                    ".find((b) => b.textContent === '保存设置')"))
      << last_;
  EXPECT_TRUE(wait_js("workspace",
                      "return document.querySelector('.settings-message')?.textContent;",
                      "\"设置已保存\""))
      << last_;
  EXPECT_TRUE(wait_js("main", widget_look, next_value)) << last_;
  shoot_save_message();
}

TEST_F(WorkspaceProgram, AClosedWorkspaceTakesItsWebProcessWithIt) {
  // A page's process keeps what the page took (its script heap, the engine's caches for it) after
  // the page is gone; the widget's process lives as long as the program, so the workspace, opened
  // and closed again and again, must not leave its share there.
  ASSERT_TRUE(wait_js("main", "return !!document.querySelector('.compact-shell');", "true"))
      << last_;
  const std::vector<pid_t> widget_process = shell::gtk::web_processes();
  ASSERT_EQ(widget_process.size(), 1u);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    choose_tray("ledger");
    ASSERT_TRUE(wait_js("workspace", "return !!document.querySelector('.records-panel');", "true"))
        << last_;
    EXPECT_EQ(shell::gtk::web_processes().size(), 2u);
    // The window manager's close request, which the page answers by closing the window.
    std::shared_ptr<shell::Window> workspace = desktop_->get_window("workspace");
    ASSERT_TRUE(workspace);
    ASSERT_TRUE(workspace->close().ok());
    workspace.reset();
    ASSERT_TRUE(
        testing::eventually([&] { return desktop_->get_window("workspace") == nullptr; }, 30s));
    EXPECT_TRUE(
        testing::eventually([&] { return shell::gtk::web_processes() == widget_process; }, 30s))
        << shell::gtk::web_processes().size() << " web processes";
  }
  EXPECT_EQ(js("main", "return !!document.querySelector('.compact-shell');"), "true");
}

TEST_F(WorkspaceProgram, ASwitchFarDownThePageFlipsInPlace) {
  // The widget's page, which opens the workspace for the tray, listens once it holds a dashboard.
  ASSERT_TRUE(wait_js("main", "return !!document.querySelector('.compact-shell');", "true"))
      << last_;
  choose_tray("settings");
  ASSERT_TRUE(wait_js("workspace",
                      "return document.querySelector('.settings-identity')?.textContent ?? '';",
                      "\"版本 0.2.25\""))
      << last_;
  // 任务栏监视器's switch in the middle of the window, the page scrolled down to it.
  const std::string place =
      "const block = Array.from(document.querySelectorAll('.toggle-block'))"
      ".find((b) => b.querySelector('h4')?.textContent === '任务栏监视器');"
      "const scroll = document.querySelector('.settings-scroll');"
      "scroll.scrollTop += block.getBoundingClientRect().top - innerHeight / 2;"
      "await new Promise((r) => setTimeout(r, 300));"
      "const at = block.querySelector('.settings-switch + i').getBoundingClientRect();"
      "return [scroll.scrollTop > 0, Math.round(at.left + at.width / 2),"
      " Math.round(at.top + at.height / 2)];";
  // The quota's failure (this test asks no peer) is shown before any picture is taken.
  ASSERT_TRUE(
      wait_js("workspace", "return !!document.querySelector('.app-notice__title');", "true"))
      << last_;
  const std::string placed = js("workspace", place);
  ASSERT_EQ(placed.rfind("[true,", 0), 0u) << placed;
  const size_t comma = placed.find(',', 6);
  const int x = std::stoi(placed.substr(6, comma - 6));
  const int y = std::stoi(placed.substr(comma + 1));
  std::shared_ptr<shell::Window> workspace = desktop_->get_window("workspace");
  ASSERT_TRUE(workspace);
  const shell::PhysicalPosition origin = *workspace->outer_position();
  const std::string input =
      "Array.from(document.querySelectorAll('.toggle-block'))"
      ".find((b) => b.querySelector('h4')?.textContent === '任务栏监视器').querySelector('input')";
  const std::string flipped = "return " + input + ".checked;";
  ASSERT_EQ(js("workspace", flipped), "true");

  // Fresh renders of both states: the switch flipped by the page's own script, which moves
  // neither the focus nor the page. The pointer rests away from the page's controls in every
  // picture.
  ASSERT_TRUE(testing::move_pointer(origin.x + 4, origin.y + 400));
  const testing::Picture fresh_on = pixels("workspace");
  js("workspace", input + ".click();");
  ASSERT_TRUE(wait_js("workspace", flipped, "false")) << last_;
  const testing::Picture fresh_off = pixels("workspace");
  js("workspace", input + ".click();");
  ASSERT_TRUE(wait_js("workspace", flipped, "true")) << last_;

  // The user's clicks, both ways.
  for (const auto& [state, fresh] :
       {std::pair{"false", &fresh_off}, std::pair{"true", &fresh_on}}) {
    SCOPED_TRACE(std::string("switched to ") + state);
    ASSERT_TRUE(testing::click_pointer(origin.x + x, origin.y + y, 1));
    ASSERT_TRUE(wait_js("workspace", flipped, state)) << last_;
    ASSERT_TRUE(testing::move_pointer(origin.x + 4, origin.y + 400));
    const testing::Picture after = pixels("workspace");
    const size_t differing = testing::differing_pixels(after, *fresh);
    EXPECT_EQ(differing, 0u);
    if (differing != 0) {
      const std::string name = ::testing::TempDir() + "/settings-switch-" + state;
      testing::write_png(after, name + "-clicked.png");
      testing::write_png(*fresh, name + "-fresh.png");
    }
    // The page itself never scrolls; 保存设置 stays in the window.
    EXPECT_EQ(js("workspace",
                 "const save = Array.from(document.querySelectorAll('.settings-header button'))"
                 ".find((b) => b.textContent === '保存设置').getBoundingClientRect();"
                 "return [document.scrollingElement.scrollTop, save.top >= 0 && "
                 "save.bottom <= innerHeight];"),
              "[0,true]");
  }
}

}  // namespace
}  // namespace zorvane
