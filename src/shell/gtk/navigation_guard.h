// What a page view may open: only the program's own pages, never a new window. The rule is a
// pure function (judge_navigation); guard_navigation() applies it to a view's policy decisions
// and window requests.
//
// UI thread, except judge_navigation(), which is pure and thread-safe.
#ifndef ZORVANE_SHELL_GTK_NAVIGATION_GUARD_H_
#define ZORVANE_SHELL_GTK_NAVIGATION_GUARD_H_

#include <webkit2/webkit2.h>

#include <string_view>

namespace zorvane::shell::gtk {

enum class NavigationVerdict { kFollow, kRefuse };

// A policy decision of `type` for `uri` (null when the request has none).
NavigationVerdict judge_navigation(WebKitPolicyDecisionType type, const char* uri);

// Connects the guard to `view` for its whole life.
void guard_navigation(WebKitWebView* view);

// The view's "decide-policy" handler that guard_navigation() connects.
gboolean on_navigation_decision(WebKitWebView* view, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer data);

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_NAVIGATION_GUARD_H_
