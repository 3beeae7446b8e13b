// The bridge script every view runs at document start, before any page script: it defines
// window.__ZORVANE__ (the window label, invoke, listen, deliver) and the drag regions.
// Pure; thread-safe.
#ifndef ZORVANE_SHELL_GTK_BOOTSTRAP_H_
#define ZORVANE_SHELL_GTK_BOOTSTRAP_H_

#include <string>
#include <string_view>

namespace zorvane::shell::gtk {

// The name of the script message handler the page posts to.
inline constexpr const char* kMessageHandler = "zorvane";

// The script for the window `label` (written into the script as a JSON string literal).
std::string bootstrap_script(std::string_view label);

// The body of the page function that receives one event; the event name, listener ids (JSON
// array text) and payload (JSON text) arrive as the arguments `event`, `ids`, `payload`.
inline constexpr const char* kDeliverBody =
    "const b = window.__ZORVANE__; if (b) b.deliver(event, ids, payload); return null;";

// The reply text the page's invoke() reads: {"ok":true,"value":V} or {"ok":false,"error":S}.
std::string reply_text(bool ok, std::string_view json);

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_BOOTSTRAP_H_
