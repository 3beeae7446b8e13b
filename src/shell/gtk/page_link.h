// The page of a page window and the core: the page's calls (its one script-message handler with
// a reply), the core's events delivered to the page's listeners, and the page's life: a new
// document has none of the old one's listeners, and a page whose process dies is loaded again.
//
// UI thread only.
#ifndef ZORVANE_SHELL_GTK_PAGE_LINK_H_
#define ZORVANE_SHELL_GTK_PAGE_LINK_H_

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/gtk/desktop_core_internal.h"

namespace zorvane::shell::gtk {

class PageLink {
 public:
  // `window` is the window the page's calls come from; both must outlive the link.
  PageLink(DesktopCore& core, PageWindow& window) : core_(core), window_(window) {}
  PageLink(const PageLink&) = delete;
  PageLink& operator=(const PageLink&) = delete;

  // Follows the page of the window's view, whose content manager is `content` (page_view.h).
  void attach(WebKitUserContentManager* content);
  // Loads the window's page, and again whenever its process dies.
  void load(std::string page_uri);
  // Delivers one event to the page's listeners `ids`.
  void deliver(const std::string& event, const std::vector<uint32_t>& ids,
               const std::string& payload_json);
  // The window is gone: the page's calls are refused and nothing more reaches the page.
  void detach();

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);

  DesktopCore& core_;
  PageWindow& window_;
  std::string page_uri_;                         // the page the window was built with
  WebKitUserContentManager* content_ = nullptr;  // the window's; null once detached
};

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_PAGE_LINK_H_
