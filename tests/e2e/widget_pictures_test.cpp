// The cash-register widget in the real WebKitGTK window under Xvfb: the development gallery
// (web/src/features/widget/gallery.tsx, built by web/tests/e2e/widget-pictures.mjs) is loaded
// into the program's own page in `main`, and each scene is shown with the window at the height
// the placement gives it. Each scene must fill that height exactly, put its notice where the
// placement expects it, render Chinese with a real font and keep every part inside its box; its
// picture is saved under the build folder. The reduced-motion build runs with GTK's animations
// off, which the engine reports to the page as a wish for reduced motion. With
// ZORVANE_README_PICTURES set to a folder, the printing scene of each appearance is also copied
// there as widget-<appearance>.png (the README's pictures).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "shell/app_context.h"
#include "shell/embedded_assets.h"
#include "shell/gtk/gtk_desktop.h"
#include "testing/testing.h"
#include "util/json_read.h"
#include "util/json_write.h"

namespace zorvane::shell::gtk {
namespace {

using namespace std::chrono_literals;

// The reduced-motion build names its suite apart, so both builds' tests can be listed together.
#ifdef ZORVANE_REDUCED_MOTION
constexpr bool kReducedMotion = true;
#define ZORVANE_PICTURES_SUITE WidgetPicturesReducedMotion
#else
constexpr bool kReducedMotion = false;
#define ZORVANE_PICTURES_SUITE WidgetPictures
#endif

// One desktop per test process, its event loop on a thread of its own (as in window_test.cpp:
// the loop's thread parks once the loop has ended, since WebKit's clean-up at thread exit
// would wait for a web process that is already gone).
class Desktop : public ::testing::Environment {
 public:
  static Desktop* instance;

  void SetUp() override {
    // GTK reads its settings when the desktop starts: animations off is the system's wish for
    // reduced motion.
    testing::write_file(config_.path() / "gtk-3.0" / "settings.ini",
                        std::string("[Settings]\ngtk-enable-animations=") +
                            (kReducedMotion ? "0" : "1") + "\n");
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    auto context = run_context_creation(embedded_assets());
    ASSERT_TRUE(context.ok());
    context_ = std::make_unique<AppContext>(std::move(context).value());
    GtkDesktopOptions options;
    options.single_instance = false;
    auto created = GtkDesktop::create(*context_, options);
    ASSERT_TRUE(created.ok());
    desktop_ = std::move(created).value();
    std::promise<void> ready;
    auto ready_future = ready.get_future();
    loop_ = std::thread([this, &ready] {
      desktop_->run([&ready](GtkDesktop&) {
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

  GtkDesktop& desktop() { return *desktop_; }

  // Runs `body` as an async function in `main`; answers its value as JSON text.
  Result<std::string> js(const std::string& body, std::chrono::milliseconds timeout = 20s) {
    return desktop_->evaluate("main", body, timeout);
  }

 private:
  testing::TempDir config_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<GtkDesktop> desktop_;
  std::thread loop_;
  std::promise<void> loop_done_;
};

Desktop* Desktop::instance = static_cast<Desktop*>(::testing::AddGlobalTestEnvironment(new Desktop));

std::string quoted(const std::string& text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

std::filesystem::path pictures_dir() {
  return std::filesystem::path(ZORVANE_WIDGET_PICTURES) /
         (kReducedMotion ? "webkit-reduced-motion" : "webkit");
}

class ZORVANE_PICTURES_SUITE : public ::testing::Test {
 protected:
  Desktop& desktop = *Desktop::instance;

  // The program's page has loaded in `main`; the gallery's script and style go into it.
  void SetUp() override {
    bool loaded = false;
    for (int i = 0; i < 300 && !loaded; ++i) {
      auto r = desktop.js("return document.readyState === 'complete' && !!window.__ZORVANE__;", 5s);
      loaded = r.ok() && r.value() == "true";
      if (!loaded) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(loaded);
    const std::filesystem::path bundle(ZORVANE_WIDGET_GALLERY_DIR);
    const std::string style = testing::read_file(bundle / "widget-gallery.css");
    const std::string script = testing::read_file(bundle / "widget-gallery.js");
    ASSERT_FALSE(script.empty());
    auto r = desktop.js("const s = document.createElement('style'); s.textContent = " +
                        quoted(style) + "; document.head.append(s);\n" + script +
                        "\nwindow.ZorvaneWidgetGallery = ZorvaneWidgetGallery;"
                        " return ZorvaneWidgetGallery.scenes;");
    ASSERT_TRUE(r.ok()) << r.error().message;
    json::ParseResult parsed = json::parse(r.value());
    ASSERT_TRUE(parsed.ok() && parsed.value->is_array());
    scenes_ = std::move(*parsed.value);
    std::filesystem::create_directories(pictures_dir());
  }

  json::Value scenes_;
};

TEST_F(ZORVANE_PICTURES_SUITE, EverySceneFillsItsWindowAndKeepsItsPartsInside) {
  auto main = desktop.desktop().get_window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_GE(scenes_.items().size(), 24u);
  // The README's pictures: the printing scene of each appearance, when asked for.
  const char* readme = kReducedMotion ? nullptr : std::getenv("ZORVANE_README_PICTURES");
  for (const json::Value& scene : scenes_.items()) {
    const std::string name = scene.find("name")->as_string();
    const int height = static_cast<int>(scene.find("height")->as_double());
    SCOPED_TRACE(name);
    ASSERT_TRUE(main->set_size({250.0, static_cast<double>(height)}).ok());
    // The page sees the new size before the scene is measured.
    bool sized = false;
    for (int i = 0; i < 100 && !sized; ++i) {
      auto r = desktop.js("return window.innerWidth === 250 && window.innerHeight === " +
                          std::to_string(height) + ";");
      sized = r.ok() && r.value() == "true";
      if (!sized) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(sized);
    auto r = desktop.js("const c = await ZorvaneWidgetGallery.check(" + quoted(name) +
                            "); return {problems: c.problems, reduced: c.layout.reducedMotion};",
                        30s);
    ASSERT_TRUE(r.ok()) << r.error().message;
    json::ParseResult parsed = json::parse(r.value());
    ASSERT_TRUE(parsed.ok());
    const json::Value& result = *parsed.value;
    for (const json::Value& problem : result.find("problems")->items()) {
      ADD_FAILURE() << problem.as_string();
    }
    EXPECT_EQ(result.find("reduced")->as_bool(), kReducedMotion);
    // Let a frame with the final layout reach the window before the picture.
    std::this_thread::sleep_for(150ms);
    const std::filesystem::path picture = pictures_dir() / (name + ".png");
    ASSERT_TRUE(desktop.desktop().snapshot_png("main", picture.string()).ok());
    EXPECT_GT(std::filesystem::file_size(picture), 1000u);
    if (readme != nullptr && scene.find("state")->as_string() == "printing") {
      std::filesystem::copy_file(
          picture, std::filesystem::path(readme) / ("widget-" + scene.find("appearance")->as_string() + ".png"),
          std::filesystem::copy_options::overwrite_existing);
    }
  }
}

}  // namespace
}  // namespace zorvane::shell::gtk
