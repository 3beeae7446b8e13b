// The tray as a tray host sees it: a stand-in org.kde.StatusNotifierWatcher on the private
// session bus (with-display.sh) takes the indicator's registration; the test then reads the
// item's properties and its com.canonical.dbusmenu menu and clicks items through Event, from a
// connection of its own, while the GTK main loop runs.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/tray_indicator.h"
#include "testing/testing.h"
#include "tray_host.h"

namespace zorvane::shell::gtk {
namespace {

using zorvane::testing::HostClient;
using zorvane::testing::MenuEntry;
using zorvane::testing::WatcherStandIn;

using namespace std::chrono_literals;

// Names the folder the icon is written to, apart from the program's own.
constexpr const char* kTrayTestIdentifier = "zorvane-tray-test";

// Runs the GTK main loop until `done` or the time is up.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  return zorvane::testing::serve_main_context_until(done, limit);
}

// Runs `work` on another thread while the main loop keeps serving the indicator.
template <typename F>
auto off_loop(F work) -> decltype(work()) {
  auto answer = std::async(std::launch::async, std::move(work));
  EXPECT_TRUE(spin_until([&] { return answer.wait_for(0s) == std::future_status::ready; }, 20s));
  return answer.get();
}

TrayOptions six_items(std::vector<std::string>* chosen) {
  TrayOptions options;
  options.tooltip = "Zorvane";
  options.icon_png = testing::read_file(testing::source_dir() / "resources/icons/32x32.png");
  options.items = {{"usage-remaining", "额度剩余：--%", false},
                   {"usage-reset", "重置日期：--", false},
                   {"ledger", "总账", true},
                   {"settings", "设置", true},
                   TrayItem::make_separator(),
                   {"quit", "退出", true}};
  options.on_activate = [chosen](std::string_view id) { chosen->emplace_back(id); };
  return options;
}

MenuEntry entry_labelled(const std::vector<MenuEntry>& menu, const std::string& label) {
  for (const MenuEntry& e : menu) {
    if (e.label == label) return e;
  }
  ADD_FAILURE() << "no entry " << label;
  return {};
}

class TrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  testing::TempDir runtime_;
  testing::ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path().string()};
};

TEST_F(TrayTest, AHostReadsTheMenuAndItsClicksReachTheProgram) {
  std::vector<std::string> chosen;
  // No tray host yet: the indicator is made all the same and registers once one appears.
  Result<std::shared_ptr<Tray>> tray =
      create_indicator_tray(kTrayTestIdentifier, six_items(&chosen));
  ASSERT_TRUE(tray.ok()) << tray.error().message;
  spin_until([] { return false; }, 200ms);
  WatcherStandIn watcher;
  ASSERT_TRUE(spin_until([&] { return watcher.item().has_value(); }));
  HostClient host(watcher.item()->first, watcher.item()->second);

  EXPECT_EQ(off_loop([&] { return host.item_property("Id"); }), "zorvane");
  EXPECT_EQ(off_loop([&] { return host.item_property("Title"); }), "Zorvane");
  EXPECT_EQ(off_loop([&] { return host.item_property("IconName"); }), "zorvane-tray");
  const std::string theme = off_loop([&] { return host.item_property("IconThemePath"); });
  EXPECT_EQ(testing::read_file(std::filesystem::path(theme) / "zorvane-tray.png"),
            *six_items(nullptr).icon_png);
  EXPECT_TRUE(theme.starts_with(runtime_.path().string())) << theme;

  std::vector<MenuEntry> menu = off_loop([&] { return host.menu(); });
  ASSERT_EQ(menu.size(), 6u);
  const std::vector<std::tuple<std::string, bool, bool>> expected = {
      {"额度剩余：--%", false, false},
      {"重置日期：--", false, false},
      {"总账", true, false},
      {"设置", true, false},
      {"", true, true},
      {"退出", true, false}};
  for (size_t i = 0; i < menu.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(menu[i].label, std::get<0>(expected[i]));
    EXPECT_EQ(menu[i].separator, std::get<2>(expected[i]));
    if (!menu[i].separator) {
      EXPECT_EQ(menu[i].enabled, std::get<1>(expected[i]));
    }
  }

  // Clicks: enabled items reach the callback, disabled ones do not.
  for (const char* label : {"总账", "额度剩余：--%", "设置", "退出"}) {
    const int32_t id = entry_labelled(menu, label).id;
    off_loop([&] { host.click(id); });
    spin_until([] { return false; }, 100ms);
  }
  EXPECT_EQ(chosen, (std::vector<std::string>{"ledger", "settings", "quit"}));
}

TEST_F(TrayTest, TextsAndStatesChangeFromAnyThread) {
  std::vector<std::string> chosen;
  WatcherStandIn watcher;
  Result<std::shared_ptr<Tray>> tray =
      create_indicator_tray(kTrayTestIdentifier, six_items(&chosen));
  ASSERT_TRUE(tray.ok());
  ASSERT_TRUE(spin_until([&] { return watcher.item().has_value(); }));
  HostClient host(watcher.item()->first, watcher.item()->second);

  // From a worker thread, as get_dashboard re-texts the quota lines.
  off_loop([&] {
    EXPECT_TRUE((*tray)->set_item_text("usage-remaining", "额度剩余：74%").ok());
    EXPECT_TRUE((*tray)->set_item_text("usage-reset", "重置日期：06/05").ok());
    EXPECT_TRUE((*tray)->set_item_enabled("ledger", false).ok());
    return 0;
  });
  std::vector<MenuEntry> menu;
  EXPECT_TRUE(spin_until([&] {
    menu = off_loop([&] { return host.menu(); });
    return menu.size() == 6 && menu[0].label == "额度剩余：74%" && !menu[2].enabled;
  }));
  EXPECT_EQ(menu[1].label, "重置日期：06/05");
  EXPECT_FALSE(menu[0].enabled);

  off_loop([&] {
    host.click(menu[2].id);
    return 0;
  });
  spin_until([] { return false; }, 100ms);
  EXPECT_TRUE(chosen.empty());

  Status unknown = (*tray)->set_item_text("nope", "x");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message, "未知托盘菜单项：nope");
}

// No tray host on the bus (GNOME without an extension): the indicator falls back to an icon of
// its own, which it looks up in the default icon theme. The icon is found there from the start,
// and the tray lives on and takes changes. (Run under AddressSanitizer too: the fallback's
// lookup of a folder not yet in the theme's search path read past the path's end.)
TEST_F(TrayTest, WithoutAHostTheIconIsFoundAtOnceAndTheTrayLivesOn) {
  std::vector<std::string> chosen;
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    Result<std::shared_ptr<Tray>> tray =
        create_indicator_tray(kTrayTestIdentifier, six_items(&chosen));
    ASSERT_TRUE(tray.ok()) << tray.error().message;
    GtkIconInfo* icon = gtk_icon_theme_lookup_icon(gtk_icon_theme_get_default(), "zorvane-tray", 32,
                                                   static_cast<GtkIconLookupFlags>(0));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(std::string(gtk_icon_info_get_filename(icon)).starts_with(runtime_.path().string()))
        << gtk_icon_info_get_filename(icon);
    g_object_unref(icon);
    // Long enough for the indicator to give up on a host and show its own icon.
    spin_until([] { return false; }, 1s);
    EXPECT_TRUE((*tray)->set_item_text("usage-remaining", "额度剩余：74%").ok());
    spin_until([] { return false; }, 100ms);
  }
}

}  // namespace
}  // namespace zorvane::shell::gtk
