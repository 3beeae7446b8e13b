/*
 * Decides what a page view may open. judge_navigation holds the rule. on_navigation_decision reads
 * the request URI of a navigation action, asks the rule, and ignores the decision when it is
 * refused. guard_navigation connects that handler, and a "create" handler that returns null so no
 * new view is made.
 */
#include "shell/gtk/navigation_guard.h"

#include "shell/assets.h"

namespace zorvane::shell::gtk {

namespace {

const char* request_uri(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // no new windows from a page
}

}  // namespace

NavigationVerdict judge_navigation(WebKitPolicyDecisionType type, const char* uri) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return NavigationVerdict::kRefuse;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      // A navigation with no URI is refused. Otherwise is_own_page alone decides.
      return uri != nullptr && is_own_page(uri) ? NavigationVerdict::kFollow
                                                : NavigationVerdict::kRefuse;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      break;
  }
  // A response belongs to a navigation the guard has already let through.
  return NavigationVerdict::kFollow;
}

gboolean on_navigation_decision(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer) {
  // Only a navigation action has a request read here. The other types pass null, which the rule
  // never looks at for them.
  const char* uri =
      type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ? request_uri(decision) : nullptr;
  // FALSE lets WebKit's default handling follow the request. TRUE, after ignoring the decision,
  // stops any further handling.
  if (judge_navigation(type, uri) == NavigationVerdict::kFollow) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void guard_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_navigation_decision), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace zorvane::shell::gtk
