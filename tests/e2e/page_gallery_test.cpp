// The component gallery (web/src/gallery, built by web/scripts/build-checks.mjs) in the real
// WebKitGTK window, in each appearance: its self-check (palette, shapes, animations, glyphs
// not boxes), the notices' narrow layout, the dialog's focus and Escape, and a hold by the real
// X pointer. Pictures go to $ZORVANE_TEST_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "page_shell.h"
#include "shell/gtk/test_peer.h"
#include "testing/testing.h"
#include "x_pointer.h"

namespace zorvane::shell::gtk {
namespace {

using namespace std::chrono_literals;

class PageGalleryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = PageShell::start();
    ASSERT_TRUE(started.ok()) << started.error().message;
    shell_ = std::move(started).value();
    style_ = testing::read_file(ZORVANE_PAGE_CHECKS_DIR "/gallery.css");
    script_ = testing::read_file(ZORVANE_PAGE_CHECKS_DIR "/gallery.js");
    ASSERT_FALSE(style_.empty() || script_.empty());
    const char* keep = std::getenv("ZORVANE_TEST_SCREENSHOT_DIR");
    shots_ = keep != nullptr ? std::filesystem::path(keep) : tmp_.path();
    main_ = shell_->desktop().get_window("main");
    ASSERT_NE(main_, nullptr);
  }

  // Shows the gallery with `query` in the window `main` and answers its self-check's failures.
  std::string open(const std::string& query) {
    // A page that is not ours: it gets no bridge and no page policy; the script runs from here.
    const std::string html =
        "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"UTF-8\"><style>" + style_ +
        "</style></head><body><div id=\"root\"></div></body></html>";
    Status loaded =
        shell::gtk::GtkDesktopTestPeer(shell_->desktop())
            .load_foreign_html("main", html, "http://127.0.0.1:9/gallery.html?" + query);
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error().message);
    EXPECT_TRUE(shell_->wait_until("main", "return location.search === '?" + query +
                                               "' && document.readyState === 'complete';"));
    // The layout asks for the gallery's fonts; ready waits until they are in.
    Result<json::Value> check = shell_->run(
        "main", script_ +
                    "\ndocument.body.getBoundingClientRect(); await document.fonts.ready;"
                    " return ZorvaneGallery.selfCheck().join('; ');");
    EXPECT_TRUE(check.ok()) << (check.ok() ? "" : check.error().message);
    return check.ok() ? check.value().as_string() : "<no answer>";
  }

  json::Value js(const std::string& body) {
    Result<json::Value> v = shell_->run("main", body);
    EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error().message) << "\n" << body;
    return v.ok() ? std::move(v).value() : json::Value();
  }

  void snapshot(const std::string& name) {
    std::this_thread::sleep_for(150ms);
    const std::filesystem::path path = shots_ / ("webkitgtk-" + name + ".png");
    ASSERT_TRUE(
        shell::gtk::GtkDesktopTestPeer(shell_->desktop()).snapshot_png("main", path.string()).ok());
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
  }

  testing::TempDir tmp_;
  std::filesystem::path shots_;
  std::unique_ptr<PageShell> shell_;
  std::shared_ptr<Window> main_;
  std::string style_;
  std::string script_;
};

TEST_F(PageGalleryTest, EveryNoticeAndDialogInEveryAppearance) {
  for (const std::string appearance : {"retro", "modern", "liquid"}) {
    SCOPED_TRACE(appearance);
    ASSERT_TRUE(main_->set_size({1100, 760}).ok());
    EXPECT_EQ(open("appearance=" + appearance), "");
    snapshot(appearance + "-notices");

    ASSERT_TRUE(main_->set_size({260, 1000}).ok());
    EXPECT_TRUE(shell_->wait_until("main", "return innerWidth === 260;"));
    EXPECT_EQ(js("const n = document.querySelector('.import-job-notice');"
                 "const b = n.querySelector('.app-notice__button').getBoundingClientRect();"
                 "const body = n.querySelector('.app-notice__body').getBoundingClientRect();"
                 "return [getComputedStyle(n.querySelector('.app-notice__side')).display,"
                 " b.top >= body.bottom - 1, Math.round(n.getBoundingClientRect().width)];")
                  .dump(),
              R"(["none",true,214])");
    snapshot(appearance + "-narrow");

    ASSERT_TRUE(main_->set_size({1100, 760}).ok());
    EXPECT_EQ(open("appearance=" + appearance + "&dialog=plain"), "");
    EXPECT_EQ(js("return document.activeElement.textContent;").as_string(), "取消");
    snapshot(appearance + "-dialog");
    EXPECT_EQ(js("document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {key: "
                 "'Escape', bubbles: true}));"
                 "await new Promise((r) => setTimeout(r, 50));"
                 "return document.querySelector('.gallery__log').textContent;")
                  .as_string(),
              "cancel plain");

    // A hold by the real pointer: counting down while held, back to the label once released
    // before its 3 s. The exact count is the component tests' (fake timers); here the real
    // press must start the countdown, read as soon as it shows (3 s left, or 2 on a machine
    // slow to answer), and the release must end it.
    EXPECT_EQ(open("appearance=" + appearance + "&dialog=hold"), "");
    const json::Value rect =
        js("const r = document.querySelector('.hold-confirm-button').getBoundingClientRect();"
           "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];");
    auto origin = main_->outer_position();
    ASSERT_TRUE(origin.ok());
    const int x = origin->x + static_cast<int>(rect.items()[0].as_double());
    const int y = origin->y + static_cast<int>(rect.items()[1].as_double());
    const std::string counting =
        "const t = document.querySelector('.hold-confirm-button__text').textContent;"
        " window.__counting = t; return t.startsWith('继续按住…');";
    {
      testing::PointerPress press(x, y);
      ASSERT_TRUE(press.pressed());
      EXPECT_TRUE(shell_->wait_until("main", counting));
    }
    const std::string seen = js("return window.__counting;").as_string();
    EXPECT_TRUE(seen == "继续按住… 3 秒" || seen == "继续按住… 2 秒") << seen;
    EXPECT_TRUE(shell_->wait_until(
        "main",
        "return document.querySelector('.hold-confirm-button__text').textContent === '长按 3 "
        "秒确认重建';"));
    EXPECT_EQ(js("return document.querySelector('.gallery__log').textContent;").as_string(), "—");
    // Its picture while held, from a second hold.
    {
      testing::PointerPress press(x, y);
      if (shell_->wait_until("main", counting)) snapshot(appearance + "-hold");
    }
  }
}

}  // namespace
}  // namespace zorvane::shell::gtk
