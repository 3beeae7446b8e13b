/*
 * Checks the quota texts derived from a usage snapshot, the six-item menu built at start-up, and
 * what choosing each item does. It also checks that a tray refusing new text does not break
 * get_dashboard. Texts are checked under fixed TZ values, with tzset called after each change.
 */
#include "app/tray_model.h"

#include <gtest/gtest.h>

#include "app_testing.h"
#include "shell/headless_tray.h"
#include "testing/testing.h"

namespace zorvane::app {
namespace {

using testing::AppHarness;

// Sets the primary window's remaining percent explicitly, so the exact value under test reaches
// the formatter.
records::UsageSnapshot with_primary(double remaining, int64_t resets_at) {
  records::UsageSnapshot s = testing::live_snapshot(remaining, resets_at);
  s.primary->remaining_percent = remaining;
  return s;
}

TEST(TrayQuotaTexts, PercentIsClampedAndRoundedHalfToEven) {
  zorvane::testing::ScopedEnv tz("TZ", "UTC");
  tzset();
  struct Case {
    double remaining;
    const char* text;
  };
  // The value is clamped to 0..100 and then rounded half to even. So 12.5 gives 12, 13.5 gives 14,
  // 99.5 gives 100, 120 gives 100 and -5 gives 0.
  for (const Case c : {Case{73.6, "74%"}, Case{12.5, "12%"}, Case{13.5, "14%"}, Case{120, "100%"},
                       Case{-5, "0%"}, Case{0.4, "0%"}, Case{99.5, "100%"}, Case{63, "63%"}}) {
    EXPECT_EQ(format_tray_quota_texts(with_primary(c.remaining, 0)).remaining,
              std::string("额度剩余：") + c.text)
        << c.remaining;
  }
}

TEST(TrayQuotaTexts, ResetDayIsTheLocalDate) {
  struct Case {
    const char* tz;
    int64_t resets_at;
    const char* text;
  };
  // The same instant shows a day earlier in New York than in UTC or Shanghai. INT64_MAX and
  // INT64_MIN cannot become a local date and show dashes.
  for (const Case c : {Case{"UTC", 1717545600, "06/05"}, Case{"Asia/Shanghai", 1717545600, "06/05"},
                       Case{"America/New_York", 1717545600, "06/04"}, Case{"UTC", 0, "01/01"},
                       Case{"UTC", INT64_MAX, "--"}, Case{"UTC", INT64_MIN, "--"}}) {
    zorvane::testing::ScopedEnv tz("TZ", c.tz);
    tzset();
    EXPECT_EQ(format_tray_quota_texts(with_primary(50, c.resets_at)).reset,
              std::string("重置日期：") + c.text)
        << c.tz << " " << c.resets_at;
  }
  // The loop's ScopedEnv has already restored TZ, so tzset reloads it for later tests.
  tzset();
}

// A missing snapshot and a snapshot with only a secondary window both fall back to dashes, so the
// secondary window is not used for these texts.
TEST(TrayQuotaTexts, NoPrimaryWindowShowsDashes) {
  records::UsageSnapshot secondary_only = testing::live_snapshot();
  secondary_only.secondary = secondary_only.primary;
  secondary_only.primary.reset();
  for (const std::optional<records::UsageSnapshot>& s :
       {std::optional<records::UsageSnapshot>(), std::optional(secondary_only)}) {
    TrayQuotaTexts t = format_tray_quota_texts(s);
    EXPECT_EQ(t.remaining, "额度剩余：--%");
    EXPECT_EQ(t.reset, "重置日期：--");
  }
}

TEST(TrayMenu, SixItemsInOrderWithTheQuotaLinesDisabled) {
  AppHarness h;
  h.manage();
  ASSERT_NE(h.tray(), nullptr);
  shell::TrayOptions built = h.tray()->snapshot();
  EXPECT_EQ(built.tooltip, "Zorvane");
  // rfind at position 0 is a prefix test for the PNG signature.
  EXPECT_TRUE(built.icon_png.has_value() && built.icon_png->rfind("\x89PNG", 0) == 0);
  struct Expected {
    const char* id;
    const char* text;
    bool enabled;
    bool separator;
  };
  const Expected expected[] = {{"usage-remaining", "额度剩余：--%", false, false},
                               {"usage-reset", "重置日期：--", false, false},
                               {"ledger", "总账", true, false},
                               {"settings", "设置", true, false},
                               {"", "", false, true},
                               {"quit", "退出", true, false}};
  ASSERT_EQ(built.items.size(), std::size(expected));
  for (size_t i = 0; i < built.items.size(); ++i) {
    EXPECT_EQ(built.items[i].id, expected[i].id) << i;
    EXPECT_EQ(built.items[i].text, expected[i].text) << i;
    EXPECT_EQ(built.items[i].enabled, expected[i].enabled) << i;
    EXPECT_EQ(built.items[i].separator, expected[i].separator) << i;
  }
}

TEST(TrayMenu, ChoosingAnItemEmitsOrQuits) {
  AppHarness h;
  h.manage();
  std::shared_ptr<shell::HeadlessTray> tray = h.tray();
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->activate("ledger"));
  EXPECT_TRUE(tray->activate("settings"));
  // Activating a disabled item answers false and emits nothing. An unknown id passed to
  // handle_tray_menu_event is ignored, so only two events are recorded.
  EXPECT_FALSE(tray->activate("usage-remaining"));  // disabled: never chosen
  handle_tray_menu_event(h.desktop(), "nothing");
  std::vector<shell::RecordedEvent> events = h.desktop().events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "open-ledger");
  EXPECT_EQ(events[0].payload_json, "null");
  EXPECT_EQ(events[1].name, "open-settings");
  EXPECT_EQ(events[1].payload_json, "null");
  EXPECT_FALSE(h.desktop().exit_code().has_value());
  EXPECT_EQ(h.desktop().get_window("workspace"), nullptr);  // the tray opens nothing itself
  EXPECT_TRUE(tray->activate("quit"));
  EXPECT_EQ(h.desktop().exit_code(), 0);
}

TEST(TrayMenu, AFailedRetextIsPrintedAndTheDashboardStillAnswers) {
  class Refusing : public shell::Tray {
   public:
    Status set_item_text(std::string_view, std::string_view) override {
      return make_error("the indicator is gone");
    }
    Status set_item_enabled(std::string_view, bool) override { return {}; }
  };
  Services s = default_services();
  AppHarness h(s);
  std::shared_ptr<AppState> state = h.manage();
  auto refusing = std::make_shared<Refusing>();
  // Only the remaining-quota line is rebound to the refusing tray. get_dashboard refreshes it,
  // prints the error to stderr and still answers successfully.
  state->tray_usage_remaining = TrayLine(refusing, "usage-remaining");
  ::testing::internal::CaptureStderr();
  Answer a = h.call("get_dashboard");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(a.ok) << a.json;
  EXPECT_EQ(err, "failed to refresh tray menu: the indicator is gone\n");
}

}  // namespace
}  // namespace zorvane::app
