/*
 * Checks the application context built from the embedded assets: its identity, the main window's
 * size and flags, and the labels of the windows allowed to call the framework. It also checks the
 * workspace window's options for a given view, the default icon's transparent rounded corners and
 * its PNG encoding, and that the bundled icon files equal freshly drawn ones.
 */
#include "app/app_windows.h"

#include <gtest/gtest.h>

#include "app/app_icon.h"
#include "shell/embedded_assets.h"
#include "shell/png.h"
#include "testing/testing.h"
#include "util/product_info.h"

namespace zorvane::app {
namespace {

TEST(AppContext, MainWindowAndIdentity) {
  Result<shell::AppContext> ctx = create_app_context(shell::embedded_assets());
  ASSERT_TRUE(ctx.ok()) << ctx.error().message;
  EXPECT_EQ(ctx->product_name, "Zorvane");
  EXPECT_EQ(ctx->version, product::version());
  EXPECT_EQ(ctx->identifier, "cn.pellora.zorvane");
  EXPECT_EQ(ctx->program_name, "zorvane");
  const shell::WindowOptions& main = ctx->main_window;
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Zorvane");
  EXPECT_EQ(main.width, 250);
  EXPECT_EQ(main.height, 270);
  EXPECT_EQ(main.min_width, 250);
  EXPECT_EQ(main.min_height, 270);
  EXPECT_TRUE(main.center && main.transparent && main.always_on_top && main.skip_taskbar);
  EXPECT_FALSE(main.resizable || main.maximizable || main.minimizable || main.decorations ||
               main.shadow || main.always_on_bottom);
  EXPECT_TRUE(main.visible && main.focused && main.focusable && main.closable);
  // 4096 bytes is 32 × 32 pixels of four bytes each, as the icon test asserts.
  EXPECT_EQ(ctx->default_icon.size(), 4096u);
  // Compares addresses, so the context must refer to the very asset object it was given.
  EXPECT_EQ(ctx->assets, &shell::embedded_assets());
  // The pages that may call the framework operations: the program's three windows, no other.
  EXPECT_EQ(ctx->permitted_windows,
            (std::vector<std::string>{"main", "taskbar-monitor", "workspace"}));
}

TEST(AppWindows, WorkspaceWithItsView) {
  const shell::WindowOptions o = workspace_window_options("ledger");
  EXPECT_EQ(o.label, "workspace");
  // The view name becomes the "view" query parameter of the page.
  EXPECT_EQ(o.url, "index.html?view=ledger");
  EXPECT_EQ(o.width, 1280);
  EXPECT_EQ(o.height, 815);
  EXPECT_EQ(o.min_width, 760);
  EXPECT_EQ(o.min_height, 560);
  EXPECT_TRUE(o.center && o.resizable && o.shadow && o.minimizable && o.own_web_process);
  EXPECT_FALSE(o.maximizable || o.decorations || o.transparent || o.skip_taskbar);
}

TEST(Icon, OpaqueWithTransparentRoundedCorners) {
  const std::vector<uint8_t>& icon = default_window_icon();
  ASSERT_EQ(icon.size(), 32u * 32u * 4u);
  // The alpha byte is the fourth of each pixel: (31,31) reads byte (31*32+31)*4+3 = 4095, the last
  // one.
  auto alpha = [&](int x, int y) { return icon[(y * 32 + x) * 4 + 3]; };
  // The corners and (1,1), one pixel in from the top-left corner, are fully transparent.
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {1, 1}}) {
    EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  }
  // The centre and the middle of each edge are fully opaque.
  for (auto [x, y] : {std::pair{16, 16}, {0, 16}, {16, 0}, {31, 16}, {16, 31}}) {
    EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
  }
  // Every alpha value is either 0 or 255, with no partial transparency at the curve.
  for (size_t i = 3; i < icon.size(); i += 4) ASSERT_TRUE(icon[i] == 0 || icon[i] == 255);

  const std::string png = shell::encode_png(icon, 32, 32);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Bytes 12 to 15 are the first chunk's type, after the 8-byte signature and the 4-byte length.
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // The last chunk's type is followed by its 4-byte checksum, so it sits 8 bytes from the end.
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

// resources/icons/ is the drawing tool's output; a changed design needs them made again
// (zorvane-make-icons resources/icons).
TEST(Icon, BundleIconsMatchTheDrawing) {
  const auto dir = testing::source_dir() / "resources" / "icons";
  EXPECT_EQ(testing::read_file(dir / "32x32.png"), shell::encode_png(draw_icon(32), 32, 32));
  EXPECT_EQ(testing::read_file(dir / "128x128.png"), shell::encode_png(draw_icon(128), 128, 128));
  // The @2x file is drawn at 256, twice the 128 size.
  EXPECT_EQ(testing::read_file(dir / "128x128@2x.png"),
            shell::encode_png(draw_icon(256), 256, 256));
}

}  // namespace
}  // namespace zorvane::app
