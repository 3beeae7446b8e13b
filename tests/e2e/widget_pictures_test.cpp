// The cash-register widget in the real WebKitGTK window under Xvfb: the widget's development
// gallery (web/src/gallery/widgetScenes.tsx, one of the engine check bundles) is loaded into
// the program's own page in `main`, and each scene is shown with the window at the height the
// placement gives it. Each scene must fill that height exactly, put its notice where the
// placement expects it, render Chinese with a real font and keep every part inside its box; its
// picture is saved under the build folder. The reduced-motion build runs with GTK's animations
// off, which the engine reports to the page as a wish for reduced motion. With
// ZORVANE_README_PICTURES set to a folder, the printing scene of each appearance is also copied
// there as widget-<appearance>.png (the README's pictures).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "page_shell.h"
#include "shell/gtk/test_peer.h"
#include "testing/testing.h"
#include "util/json_write.h"
#include "x_pointer.h"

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

std::string quoted(const std::string& text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

class ZORVANE_PICTURES_SUITE : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTK reads its settings when the desktop starts: animations off is the system's wish for
    // reduced motion.
    testing::write_file(
        config_.path() / "gtk-3.0" / "settings.ini",
        std::string("[Settings]\ngtk-enable-animations=") + (kReducedMotion ? "0" : "1") + "\n");
    xdg_config_.emplace("XDG_CONFIG_HOME", config_.path().string());
    auto started = PageShell::start();
    ASSERT_TRUE(started.ok()) << started.error().message;
    shell_ = std::move(started).value();
    // The program's page keeps its own style sheet and policy; the gallery joins it.
    const std::string style = testing::read_file(ZORVANE_PAGE_CHECKS_DIR "/widget-gallery.css");
    const std::string script = testing::read_file(ZORVANE_PAGE_CHECKS_DIR "/widget-gallery.js");
    ASSERT_FALSE(style.empty() || script.empty());
    add_gallery_ = "const s = document.createElement('style'); s.textContent = " + quoted(style) +
                   "; document.head.append(s);\n" + script +
                   "\nwindow.ZorvaneWidgetGallery = ZorvaneWidgetGallery;"
                   " return ZorvaneWidgetGallery.scenes;";
    Result<json::Value> scenes = shell_->run("main", add_gallery_);
    ASSERT_TRUE(scenes.ok()) << scenes.error().message;
    scenes_ = std::move(scenes).value();
    pictures_ = std::filesystem::path(ZORVANE_WIDGET_PICTURES) /
                (kReducedMotion ? "webkit-reduced-motion" : "webkit");
    std::filesystem::create_directories(pictures_);
  }

  // Runs a scene's check. Under Xvfb, Mesa's software GL now and then crashes the page's process
  // in the middle of one (a segfault in swrast_dri.so, in the engine's compositor or painter
  // thread; the kernel log names it) and WebKit answers "Unsupported result type". The window
  // loads its page again, as it does in the program; the gallery joins the page that came back
  // and the check runs once more there.
  Result<json::Value> check_scene(const std::string& body) {
    Result<json::Value> checked = shell_->run("main", body, 30s);
    if (checked.ok()) return checked;
    const bool back = shell_->wait_until(
        "main",
        "return document.readyState === 'complete' && !window.ZorvaneWidgetGallery &&"
        " document.getElementById('root') !== null;");
    if (!back || !shell_->run("main", add_gallery_).ok()) return checked;
    std::fprintf(stderr, "the check ended without an answer (%s); checked again\n",
                 checked.error().message.c_str());
    return shell_->run("main", body, 30s);
  }

  testing::TempDir config_;
  std::optional<testing::ScopedEnv> xdg_config_;
  std::string add_gallery_;
  std::unique_ptr<PageShell> shell_;
  json::Value scenes_;
  std::filesystem::path pictures_;
};

TEST_F(ZORVANE_PICTURES_SUITE, EverySceneFillsItsWindowAndKeepsItsPartsInside) {
  auto main = shell_->desktop().get_window("main");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(scenes_.is_array());
  ASSERT_GE(scenes_.items().size(), 24u);
  const char* readme = kReducedMotion ? nullptr : std::getenv("ZORVANE_README_PICTURES");
  for (const json::Value& scene : scenes_.items()) {
    const std::string name = scene.find("name")->as_string();
    const double height = scene.find("height")->as_double();
    SCOPED_TRACE(name);
    ASSERT_TRUE(main->set_size({250, height}).ok());
    ASSERT_TRUE(shell_->wait_until("main", "return innerWidth === 250 && innerHeight === " +
                                               std::to_string(static_cast<int>(height)) + ";"));
    Result<json::Value> checked =
        check_scene("const c = await ZorvaneWidgetGallery.check(" + quoted(name) +
                    "); return {problems: c.problems, reduced: c.layout.reducedMotion};");
    ASSERT_TRUE(checked.ok()) << checked.error().message;
    for (const json::Value& problem : checked.value().find("problems")->items()) {
      ADD_FAILURE() << problem.as_string();
    }
    EXPECT_EQ(checked.value().find("reduced")->as_bool(), kReducedMotion);
    // Let a frame with the final layout reach the window before the picture.
    std::this_thread::sleep_for(150ms);
    const std::filesystem::path picture = pictures_ / (name + ".png");
    ASSERT_TRUE(GtkDesktopTestPeer(shell_->desktop()).snapshot_png("main", picture.string()).ok());
    EXPECT_GT(std::filesystem::file_size(picture), 1000u);
    if (readme != nullptr && scene.find("state")->as_string() == "printing") {
      std::filesystem::copy_file(picture,
                                 std::filesystem::path(readme) /
                                     ("widget-" + scene.find("appearance")->as_string() + ".png"),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

#ifndef ZORVANE_REDUCED_MOTION
// `main` at 400,300 with the given height, once the page knows its new place and size; null
// when it never does.
std::shared_ptr<Window> place_main(PageShell& shell, int height) {
  std::shared_ptr<Window> main = shell.desktop().get_window("main");
  if (main == nullptr || !main->set_size({250, height}).ok() ||
      !main->set_position({400, 300}).ok()) {
    return nullptr;
  }
  const bool placed =
      shell.wait_until("main",
                       "const p = await window.__ZORVANE__.invoke('plugin:window|outer_position');"
                       " return p.x === 400 && p.y === 300 && innerHeight === " +
                           std::to_string(height) + ";");
  return placed ? main : nullptr;
}

// A real left press and pull, as a user's hand does it, on the scene `name`: answers where the
// window ends up.
PhysicalPosition drag_from(PageShell& shell, Window& main, const std::string& name, int x, int y) {
  Result<json::Value> shown = shell.run(
      "main", "return (await ZorvaneWidgetGallery.check(" + quoted(name) + ")).problems;");
  EXPECT_TRUE(shown.ok() && shown.value().items().empty()) << name;
  const PhysicalPosition start = *main.outer_position();
  // Held long enough for the page's drag request to reach the shell on a loaded machine: the
  // drag starts only while the button is still down.
  EXPECT_TRUE(testing::drag_pointer(start.x + x, start.y + y, 40, 30, 1s));
  PhysicalPosition now = start;
  // A drag shows within moments; a press that starts none leaves the window where it was.
  for (int i = 0; i < 20 && now == start; ++i) {
    std::this_thread::sleep_for(100ms);
    now = *main.outer_position();
  }
  return now;
}

TEST_F(ZORVANE_PICTURES_SUITE, ThePlasticMovesTheWindowWhileDraggingIsAllowed) {
  std::shared_ptr<Window> main = place_main(*shell_, 270);
  ASSERT_NE(main, nullptr);
  // The plastic left of the CRT, then the CRT itself (a button: it opens the ledger instead).
  EXPECT_EQ(drag_from(*shell_, *main, "retro-idle", 16, 150), (PhysicalPosition{440, 330}));
  EXPECT_EQ(drag_from(*shell_, *main, "retro-idle", 125, 100), (PhysicalPosition{440, 330}));
  // With dragging off neither the case nor the printer plate moves it.
  EXPECT_EQ(drag_from(*shell_, *main, "retro-fixed", 16, 150), (PhysicalPosition{440, 330}));
  EXPECT_EQ(drag_from(*shell_, *main, "retro-fixed", 24, 240), (PhysicalPosition{440, 330}));
  EXPECT_EQ(drag_from(*shell_, *main, "modern-idle", 24, 240), (PhysicalPosition{480, 360}));
}

// The printed receipt lies on the case but is not the case: a press on its paper and a pull
// leave the window where it is.
TEST_F(ZORVANE_PICTURES_SUITE, APressOnThePrintedReceiptLeavesTheWindowWhereItIs) {
  std::shared_ptr<Window> main = place_main(*shell_, 645);
  ASSERT_NE(main, nullptr);
  // The middle of the slip's title, away from its tear button.
  Result<json::Value> point = shell_->run(
      "main",
      "await ZorvaneWidgetGallery.check('retro-printing');"
      "const r = document.querySelector('.receipt header strong').getBoundingClientRect();"
      "const x = Math.round(r.x + r.width / 2), y = Math.round(r.y + r.height / 2);"
      "const hit = document.elementFromPoint(x, y);"
      "return hit && hit.closest('.receipt') && !hit.closest('button') ? [x, y] : [];",
      30s);
  ASSERT_TRUE(point.ok()) << point.error().message;
  ASSERT_EQ(point.value().items().size(), 2u);
  const int x = static_cast<int>(point.value().items()[0].as_double());
  const int y = static_cast<int>(point.value().items()[1].as_double());
  EXPECT_EQ(drag_from(*shell_, *main, "retro-printing", x, y), (PhysicalPosition{400, 300}));
  // The plastic beside the CRT still moves it.
  EXPECT_EQ(drag_from(*shell_, *main, "retro-printing", 16, 150), (PhysicalPosition{440, 330}));
}

// The menu opened by a real right click and walked with a real arrow key lights the item with
// the keyboard focus as a hovered one, from the first item on; the pointer over another item
// moves the light there. One item is lit at a time.
TEST_F(ZORVANE_PICTURES_SUITE, TheMenuLightsTheItemWithTheKeyboardFocus) {
  std::shared_ptr<Window> main = place_main(*shell_, 270);
  ASSERT_NE(main, nullptr);
  Result<json::Value> shown =
      shell_->run("main", "return (await ZorvaneWidgetGallery.check('retro-idle')).problems;", 30s);
  ASSERT_TRUE(shown.ok() && shown.value().items().empty());
  ASSERT_TRUE(testing::click_pointer(400 + 16, 300 + 150, 3));
  // Off the menu (it opens at 16, 86 and is 148 px wide), still over the window.
  ASSERT_TRUE(testing::move_pointer(400 + 240, 300 + 260));
  ASSERT_TRUE(shell_->wait_until(
      "main", "return document.activeElement?.getAttribute('role') === 'menuitem';"));
  // True when item `k` alone differs from the plain look of the others and has the focus.
  const auto lit_alone = [](int k) {
    const std::string n = std::to_string(k);
    return "const items = [...document.querySelectorAll('.compact-context-menu [role=menuitem]')];"
           " const looks = items.map((i) => { const s = getComputedStyle(i);"
           " return s.backgroundColor + ' ' + s.color; });"
           " window.__lit = looks[" +
           n +
           "];"
           " return looks.every((l, i) => (i === " +
           n + ") === (l !== looks[(" + n +
           " + 1) % 5]))"
           " && document.activeElement === items[" +
           n + "];";
  };
  // The first item has the focus from the start, so Enter would choose it: it is lit at once.
  EXPECT_TRUE(shell_->wait_until("main", lit_alone(0), 3s));
  ASSERT_TRUE(testing::press_key(XK_Down));
  EXPECT_TRUE(shell_->wait_until("main", lit_alone(1)));
  Result<json::Value> keyed = shell_->run("main", "return window.__lit;");
  Result<json::Value> fourth =
      shell_->run("main",
                  "const r = document.querySelectorAll('.compact-context-menu [role=menuitem]')[3]"
                  ".getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y "
                  "+ r.height / 2)];");
  ASSERT_TRUE(keyed.ok() && fourth.ok() && fourth.value().items().size() == 2u);
  ASSERT_TRUE(testing::move_pointer(400 + static_cast<int>(fourth.value().items()[0].as_double()),
                                    300 + static_cast<int>(fourth.value().items()[1].as_double())));
  EXPECT_TRUE(shell_->wait_until("main", lit_alone(3)));
  Result<json::Value> pointed = shell_->run("main", "return window.__lit;");
  ASSERT_TRUE(pointed.ok());
  EXPECT_EQ(pointed.value().as_string(), keyed.value().as_string());
}
#endif

}  // namespace
}  // namespace zorvane::shell::gtk
