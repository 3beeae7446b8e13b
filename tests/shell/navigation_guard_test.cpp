/*
 * Checks judge_navigation against a table of WebKit policy decisions. Navigation is followed only
 * on the zorvane scheme to the exact host localhost, with no port, though any path, query or
 * fragment is allowed. New-window requests are refused even for the program's own pages. Response
 * decisions are followed without an address.
 */
#include "shell/gtk/navigation_guard.h"

#include <gtest/gtest.h>

namespace zorvane::shell::gtk {
namespace {

TEST(NavigationGuard, FollowsOnlyTheProgramsOwnPagesAndNoNewWindow) {
  constexpr auto kNavigate = WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
  constexpr auto kFollow = NavigationVerdict::kFollow;
  constexpr auto kRefuse = NavigationVerdict::kRefuse;
  struct Case {
    WebKitPolicyDecisionType type;
    const char* uri;
    NavigationVerdict verdict;
  } cases[] = {
      {kNavigate, "zorvane://localhost/index.html", kFollow},
      {kNavigate, "zorvane://localhost/index.html?view=ledger#top", kFollow},
      {kNavigate, "zorvane://localhost", kFollow},
      {kNavigate, "zorvane://localhost.evil/index.html", kRefuse},
      {kNavigate, "zorvane://localhost:8080/", kRefuse},
      {kNavigate, "http://127.0.0.1:9/", kRefuse},
      {kNavigate, "file:///etc/passwd", kRefuse},
      {kNavigate, "about:blank", kRefuse},
      {kNavigate, "", kRefuse},
      {kNavigate, nullptr, kRefuse},
      {WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, "zorvane://localhost/index.html", kRefuse},
      {WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, "http://127.0.0.1:9/", kRefuse},
      {WEBKIT_POLICY_DECISION_TYPE_RESPONSE, nullptr, kFollow},
  };
  for (const Case& c : cases) {
    // Each failure is labelled with its address, or with a placeholder when there is none.
    SCOPED_TRACE(c.uri != nullptr ? c.uri : "(no address)");
    EXPECT_EQ(judge_navigation(c.type, c.uri), c.verdict) << c.type;
  }
}

}  // namespace
}  // namespace zorvane::shell::gtk
