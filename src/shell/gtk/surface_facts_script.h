// The script that tells a page how its window is drawn (surface_facts.h), kept in the view's
// content manager for each document to come and run in the current one whenever the facts
// change.
//
// UI thread only.
#ifndef ZORVANE_SHELL_GTK_SURFACE_FACTS_SCRIPT_H_
#define ZORVANE_SHELL_GTK_SURFACE_FACTS_SCRIPT_H_

#include <webkit2/webkit2.h>

#include "shell/gtk/surface_facts.h"

namespace zorvane::shell::gtk {

class SurfaceFactsScript {
 public:
  SurfaceFactsScript() = default;
  ~SurfaceFactsScript();
  SurfaceFactsScript(const SurfaceFactsScript&) = delete;
  SurfaceFactsScript& operator=(const SurfaceFactsScript&) = delete;

  // Replaces the script in `content` with one writing `facts`, and runs it in `view`'s current
  // document unless `view` is null.
  void apply(WebKitUserContentManager* content, WebKitWebView* view, const SurfaceFacts& facts);

 private:
  WebKitUserScript* script_ = nullptr;  // a reference of ours
};

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_SURFACE_FACTS_SCRIPT_H_
