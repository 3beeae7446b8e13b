/*
 * Checks HeadlessTray, a tray the test drives by hand. activate calls on_activate and reports true
 * only for an existing, enabled, non-separator item. Edits to item text and enabled flags show in
 * snapshot(). Edits to unknown ids fail with an error naming the id.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/headless_tray.h"
#include "shell/tray.h"

namespace zorvane::shell {
namespace {

TEST(HeadlessTray, RecordsChangesAndChoosesOnlyEnabledItems) {
  std::vector<std::string> chosen;
  std::shared_ptr<HeadlessTray> tray;
  TrayOptions options;
  options.items = {{"info", "额度剩余：--%", false}, TrayItem::make_separator(), {"quit", "退出"}};
  options.on_activate = [&](std::string_view id) { chosen.emplace_back(id); };
  // factory(&tray) returns a creator that also stores the tray it builds in tray, so the test can
  // drive it after creation.
  ASSERT_TRUE(HeadlessTray::factory(&tray)(options).ok());
  ASSERT_NE(tray, nullptr);

  EXPECT_FALSE(tray->activate("info"));  // disabled
  EXPECT_FALSE(tray->activate(""));      // the separator is no item
  EXPECT_FALSE(tray->activate("other"));
  EXPECT_TRUE(tray->activate("quit"));
  EXPECT_EQ(chosen, std::vector<std::string>{"quit"});

  ASSERT_TRUE(tray->set_item_text("info", "额度剩余：74%").ok());
  ASSERT_TRUE(tray->set_item_enabled("quit", false).ok());
  EXPECT_FALSE(tray->activate("quit"));
  const TrayOptions now = tray->snapshot();
  EXPECT_EQ(now.items[0].text, "额度剩余：74%");
  EXPECT_FALSE(now.items[2].enabled);
  EXPECT_TRUE(now.items[1].separator);

  for (Status s : {tray->set_item_text("nope", "x"), tray->set_item_enabled("", true)}) {
    ASSERT_FALSE(s.ok());
  }
  EXPECT_EQ(tray->set_item_text("nope", "x").error().message, "未知托盘菜单项：nope");
}

TEST(HeadlessTray, TheCallbackMayChangeTheTray) {
  std::shared_ptr<HeadlessTray> tray;
  TrayOptions options;
  options.items = {{"once", "一次"}};
  // The callback calls back into the tray while activate is still running, and the second activate
  // finds the item disabled by the first.
  options.on_activate = [&](std::string_view id) { (void)tray->set_item_enabled(id, false); };
  ASSERT_TRUE(HeadlessTray::factory(&tray)(options).ok());
  EXPECT_TRUE(tray->activate("once"));
  EXPECT_FALSE(tray->activate("once"));
}

}  // namespace
}  // namespace zorvane::shell
