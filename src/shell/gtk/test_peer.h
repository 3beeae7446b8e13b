// Doors into the real desktop for tests and measurements only: running a script in a page,
// a picture of a page, and loading a page that is not ours past the navigation guard. They
// are built into zorvane_shell_gtk_test_peer, which no part of the program links, so the
// shipped program has no way to load a foreign page.
//
// Any thread but the UI thread.
#ifndef ZORVANE_SHELL_GTK_TEST_PEER_H_
#define ZORVANE_SHELL_GTK_TEST_PEER_H_

#include <chrono>
#include <string>
#include <string_view>

#include "shell/gtk/gtk_desktop.h"
#include "util/result.h"

namespace zorvane::shell::gtk {

class GtkDesktopTestPeer {
 public:
  explicit GtkDesktopTestPeer(GtkDesktop& desktop) : desktop_(desktop) {}

  // Runs `body` as an async function in the page of `label`; answers its value as JSON text
  // ("null" for undefined) or the script's error.
  Result<std::string> evaluate(std::string_view label, std::string_view body,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Writes a PNG of the visible page of `label`.
  Status snapshot_png(std::string_view label, const std::string& path);
  // Loads `html` as if it came from `base_uri` (a page that is not ours), with the navigation
  // guard held off until that document is committed.
  Status load_foreign_html(std::string_view label, std::string_view html,
                           std::string_view base_uri);

 private:
  GtkDesktop& desktop_;
};

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_TEST_PEER_H_
