/*
 * Keeps at most one facts script in the view's content manager. Each apply removes and releases
 * the previous script, then adds a new top-frame script that runs at document start. It then runs
 * the same source once in the current document. The destructor drops the last reference it holds.
 */
#include "shell/gtk/surface_facts_script.h"

#include <string>

namespace zorvane::shell::gtk {

SurfaceFactsScript::~SurfaceFactsScript() {
  if (script_ != nullptr) webkit_user_script_unref(script_);
}

void SurfaceFactsScript::apply(WebKitUserContentManager* content, WebKitWebView* view,
                               const SurfaceFacts& facts) {
  const std::string script = surface_facts_script(facts);
  if (script_ != nullptr) {
    webkit_user_content_manager_remove_script(content, script_);
    webkit_user_script_unref(script_);
  }
  script_ = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script_);
  // A null view only installs the script for documents still to come.
  if (view != nullptr) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

}  // namespace zorvane::shell::gtk
