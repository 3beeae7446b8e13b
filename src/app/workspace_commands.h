// The workspace window (`workspace`, the ledger and settings pages): `open_workspace` creates
// it with the view in its address or, when it exists, tells its page to switch view
// ("navigate-workspace") and brings it forward; `close_workspace` destroys it without a close
// request.
//
// Thread-safe: window calls hop to the desktop's UI thread themselves.
#ifndef ZORVANE_APP_WORKSPACE_COMMANDS_H_
#define ZORVANE_APP_WORKSPACE_COMMANDS_H_

#include <string>
#include <string_view>

#include "app/application.h"
#include "records/page_events.h"
#include "util/result.h"

namespace zorvane::app {

// "settings" for exactly "settings", else "ledger".
std::string_view workspace_view_word(std::string_view view);

Status open_workspace(const std::string& view, Application& app);
Status close_workspace(Application& app);

}  // namespace zorvane::app

#endif  // ZORVANE_APP_WORKSPACE_COMMANDS_H_
