// The tray as a tray host sees it: a stand-in org.kde.StatusNotifierWatcher on the private
// session bus (with-display.sh) takes the indicator's registration; the test then reads the
// item's properties and its com.canonical.dbusmenu menu and clicks items through Event, from a
// connection of its own, while the GTK main loop runs. Each case fails on any GLib critical or
// warning it causes (but one of the indicator library's own, below).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "glib_log_guard.h"
#include "indicator_bus_hold.h"
#include "shell/gtk/tray_indicator.h"
#include "testing/testing.h"
#include "tray_host.h"

namespace zorvane::shell::gtk {
namespace {

using zorvane::testing::GlibLogGuard;
using zorvane::testing::HostClient;
using zorvane::testing::IndicatorBusHold;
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

// What the indicator library logs when its watch reports the tray host's name before its own
// bus connection has come: its handler hands GIO the missing connection. The library's own
// doing, inside its handler, before anything of ours can know; any case may meet that order on
// a busy machine (the cases that force it prove they did). What follows it is ours, and checked.
constexpr const char* kLibraryRaceCritical =
    "GLib-GIO-CRITICAL: g_dbus_proxy_new: assertion 'G_IS_DBUS_CONNECTION (connection)' failed";

class TrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  void TearDown() override {
    // Whatever the case left on the main loop runs, and complains, now.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::vector<std::string> complaints = log_.complaints();
    std::erase(complaints, kLibraryRaceCritical);
    EXPECT_EQ(complaints, std::vector<std::string>{});
  }

  // The item as the program builds it: its id, tooltip, icon and status.
  void expect_the_programs_item(HostClient& host) {
    EXPECT_EQ(off_loop([&] { return host.item_property("Id"); }), "zorvane");
    EXPECT_EQ(off_loop([&] { return host.item_property("Title"); }), "Zorvane");
    EXPECT_EQ(off_loop([&] { return host.item_property("Status"); }), "Active");
    EXPECT_EQ(off_loop([&] { return host.item_property("IconName"); }), "zorvane-tray");
    const std::string theme = off_loop([&] { return host.item_property("IconThemePath"); });
    EXPECT_EQ(testing::read_file(std::filesystem::path(theme) / "zorvane-tray.png"),
              *six_items(nullptr).icon_png);
    EXPECT_TRUE(theme.starts_with(runtime_.path().string())) << theme;
  }

  GlibLogGuard log_;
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
  expect_the_programs_item(host);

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

// The tray host is there before the tray, as at every logon with a panel running, and the
// indicator library hears of its name before its own bus connection has come: the order a busy
// machine gives now and then, forced here. The host still gets the item, with the program's
// look and its menu as the program last set it, and clicks reach the program.
TEST_F(TrayTest, AHostAlreadyThereGetsTheItemWhenItsNameComesBeforeTheBus) {
  std::vector<std::string> chosen;
  WatcherStandIn watcher;
  IndicatorBusHold hold;
  Result<std::shared_ptr<Tray>> tray =
      create_indicator_tray(kTrayTestIdentifier, six_items(&chosen));
  ASSERT_TRUE(tray.ok()) << tray.error().message;
  ASSERT_TRUE((*tray)->set_item_text("usage-remaining", "额度剩余：74%").ok());
  ASSERT_TRUE((*tray)->set_item_enabled("settings", false).ok());

  ASSERT_TRUE(spin_until([&] { return watcher.item().has_value(); }));
  EXPECT_TRUE(hold.reported_while_held());
  HostClient host(watcher.item()->first, watcher.item()->second);
  expect_the_programs_item(host);

  const std::vector<MenuEntry> menu = off_loop([&] { return host.menu(); });
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu[0].label, "额度剩余：74%");
  EXPECT_FALSE(menu[0].enabled);
  EXPECT_EQ(menu[1].label, "重置日期：--");
  EXPECT_TRUE(menu[2].enabled);
  EXPECT_FALSE(menu[3].enabled);
  // The disabled entry first: the enabled one's click, handled after it, shows it was dropped.
  for (const MenuEntry& entry : {menu[3], menu[2]}) {
    off_loop([&] { host.click(entry.id); });
  }
  EXPECT_TRUE(spin_until([&] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, (std::vector<std::string>{"ledger"}));
}

// A tray released while its indicator had not registered (the order above, and the tray gone
// before anything was done about it) takes its item and menu off the bus: the next tray of the
// program's id is the one the host reads and clicks, never the one before.
TEST_F(TrayTest, AReleasedTrayLeavesNothingOnTheBus) {
  WatcherStandIn watcher;
  std::vector<std::string> first_chosen;
  {
    IndicatorBusHold hold;
    Result<std::shared_ptr<Tray>> first =
        create_indicator_tray(kTrayTestIdentifier, six_items(&first_chosen));
    ASSERT_TRUE(first.ok()) << first.error().message;
    ASSERT_TRUE(spin_until([&] { return hold.answered(); }));
    ASSERT_TRUE(hold.reported_while_held());
  }

  std::vector<std::string> chosen;
  const int registrations = watcher.registrations();
  Result<std::shared_ptr<Tray>> second =
      create_indicator_tray(kTrayTestIdentifier, six_items(&chosen));
  ASSERT_TRUE(second.ok()) << second.error().message;
  ASSERT_TRUE((*second)->set_item_text("usage-remaining", "额度剩余：74%").ok());
  ASSERT_TRUE(spin_until([&] { return watcher.registrations() > registrations; }));
  HostClient host(watcher.item()->first, watcher.item()->second);
  const std::vector<MenuEntry> menu = off_loop([&] { return host.menu(); });
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu[0].label, "额度剩余：74%");
  off_loop([&] { host.click(entry_labelled(menu, "总账").id); });
  EXPECT_TRUE(spin_until([&] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, (std::vector<std::string>{"ledger"}));
  EXPECT_TRUE(first_chosen.empty());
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
