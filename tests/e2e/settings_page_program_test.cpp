// The settings page in the workspace window of the real program under Xvfb (the application
// wired as main.cpp wires it, in this process, over a ledger of its own): a real pointer's
// clicks on a switch far down the page leave the window's pixels as a fresh render of the same
// state leaves them, the header with 保存设置 in its place.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>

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
#include "util/runtime.h"
#include "window_picture.h"
#include "x_pointer.h"

namespace zorvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class SettingsPageProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ProcessResult onboarded = testing::run_driver(
        {"invoke", "save_settings", R"({"settings":{"onboardingComplete":true}})", "--data",
         (home_ / "data" / "cn.pellora.zorvane").string(), "--codex-home",
         (home_ / "codex").string()});
    ASSERT_EQ(onboarded.exit_code, 0) << onboarded.err;

    Status opened = shell::gtk::open_test_desktop(context_, desktop_);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    peer_ = std::make_unique<shell::gtk::GtkDesktopTestPeer>(*desktop_);
    std::shared_ptr<shell::Desktop> handle(desktop_.get(), [](shell::Desktop*) {});

    app::Services services = app::default_services();
    // Only the workspace is looked at: no quota peer, no strip, no keepers, no sounds.
    services.query_live_rate_limits = [] {
      return Result<records::UsageSnapshot>(make_error("测试中不查询额度"));
    };
    services.build_tray =
        [this](shell::TrayOptions options) -> Result<std::shared_ptr<shell::Tray>> {
      auto tray = std::make_shared<shell::HeadlessTray>(std::move(options));
      std::lock_guard<std::mutex> lock(mu_);
      tray_ = tray;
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
      desktop_->run([this, &started](shell::gtk::GtkDesktop&) {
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

  void choose_tray(const std::string& id) {
    std::shared_ptr<shell::HeadlessTray> tray;
    {
      std::lock_guard<std::mutex> lock(mu_);
      tray = tray_;
    }
    ASSERT_TRUE(tray) << "the tray was not built";
    tray->activate(id);
  }

  std::string js(const std::string& body, const std::string& label = "workspace") {
    Result<std::string> r =
        peer_->evaluate(label, "return await (async () => {" + body + "})();", 10s);
    return r.ok() ? r.value() : "<error: " + r.error().message + ">";
  }
  bool wait_js(const std::string& body, const std::string& expected,
               std::chrono::milliseconds limit = 30s, const std::string& label = "workspace") {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (desktop_->get_window(label) && js(body, label) == expected) return true;
      std::this_thread::sleep_for(100ms);
    }
    last_ = desktop_->get_window(label) ? js(body, label) : "<no window " + label + ">";
    return false;
  }
  // The page has drawn its last change: no animation runs and two frames have passed.
  bool settled() {
    return wait_js(
        "if (document.getAnimations().some((a) => a.playState === 'running')) return false;"
        " await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
        " return true;",
        "true", 15s);
  }
  testing::Picture pixels() {
    EXPECT_TRUE(settled()) << last_;
    // The frame reaches the X server a moment after the page has drawn it.
    std::this_thread::sleep_for(500ms);
    return testing::window_pixels(*desktop_->get_window("workspace")->native_handle());
  }

  testing::TempDir home_;
  testing::ScopedEnv home_env_{"HOME", home_.path().string()};
  testing::ScopedEnv data_env_{"XDG_DATA_HOME", (home_ / "data").string()};
  testing::ScopedEnv config_env_{"XDG_CONFIG_HOME", (home_ / "config").string()};
  testing::ScopedEnv cache_env_{"XDG_CACHE_HOME", (home_ / "cache").string()};
  testing::ScopedEnv codex_env_{"CODEX_HOME", (home_ / "codex").string()};
  testing::ScopedEnv cli_env_{"CODEX_CLI_PATH", (home_ / "no-codex").string()};
  // The price refresh and the update check go to a closed loopback port, never to the vendor.
  testing::ScopedEnv pricing_env_{"ZORVANE_TEST_PRICING_ORIGIN", "https://127.0.0.1:9"};
  testing::ScopedEnv update_env_{"ZORVANE_TEST_UPDATE_ORIGIN", "https://127.0.0.1:9"};
  Runtime runtime_;
  std::unique_ptr<shell::AppContext> context_;
  std::unique_ptr<shell::gtk::GtkDesktop> desktop_;
  std::unique_ptr<shell::gtk::GtkDesktopTestPeer> peer_;
  std::shared_ptr<app::Application> application_;
  std::mutex mu_;
  std::shared_ptr<shell::HeadlessTray> tray_;  // guarded by mu_
  std::thread loop_;
  std::promise<void> loop_done_;
  std::string last_;
};

TEST_F(SettingsPageProgram, ASwitchFarDownThePageFlipsInPlace) {
  // The widget's page, which opens the workspace for the tray, listens once it holds a dashboard.
  ASSERT_TRUE(wait_js("return !!document.querySelector('.compact-shell');", "true", 30s, "main"))
      << last_;
  choose_tray("settings");
  ASSERT_TRUE(wait_js("return document.querySelector('.settings-identity')?.textContent ?? '';",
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
  const std::string placed = js(place);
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
  ASSERT_EQ(js(flipped), "true");

  // Fresh renders of both states: the switch flipped by the page's own script, which moves
  // neither the focus nor the page. The pointer rests away from the page's controls in every
  // picture.
  ASSERT_TRUE(testing::move_pointer(origin.x + 4, origin.y + 400));
  const testing::Picture fresh_on = pixels();
  js(input + ".click();");
  ASSERT_TRUE(wait_js(flipped, "false")) << last_;
  const testing::Picture fresh_off = pixels();
  js(input + ".click();");
  ASSERT_TRUE(wait_js(flipped, "true")) << last_;

  // The user's clicks, both ways.
  for (const auto& [state, fresh] :
       {std::pair{"false", &fresh_off}, std::pair{"true", &fresh_on}}) {
    SCOPED_TRACE(std::string("switched to ") + state);
    ASSERT_TRUE(testing::click_pointer(origin.x + x, origin.y + y, 1));
    ASSERT_TRUE(wait_js(flipped, state)) << last_;
    ASSERT_TRUE(testing::move_pointer(origin.x + 4, origin.y + 400));
    const testing::Picture after = pixels();
    const size_t differing = testing::differing_pixels(after, *fresh);
    EXPECT_EQ(differing, 0u);
    if (differing != 0) {
      const std::string name = ::testing::TempDir() + "/settings-switch-" + state;
      testing::write_png(after, name + "-clicked.png");
      testing::write_png(*fresh, name + "-fresh.png");
    }
    // The page itself never scrolls; 保存设置 stays in the window.
    EXPECT_EQ(js("const save = Array.from(document.querySelectorAll('.settings-header button'))"
                 ".find((b) => b.textContent === '保存设置').getBoundingClientRect();"
                 "return [document.scrollingElement.scrollTop, save.top >= 0 && "
                 "save.bottom <= innerHeight];"),
              "[0,true]");
  }
}

}  // namespace
}  // namespace zorvane
