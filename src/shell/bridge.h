// The core side of the page bridge: checks who sent a page message, then routes it to a
// framework operation ("plugin:..." names, checked against the allow-list) or to the
// program's command dispatcher.
//
// Independent of the toolkit: the GTK shell hands each message here with the label of the view
// it came from and that view's current address; HeadlessDesktop tests drive it directly.
// Thread-safe. The GTK shell calls handle() on its UI thread: checks, framework operations and
// listener changes are quick and run there; every command goes to the dispatcher through the
// command runner (the shell's call workers), so a command that waits freezes no window and
// never delays a window operation.
#ifndef ZORVANE_SHELL_BRIDGE_H_
#define ZORVANE_SHELL_BRIDGE_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/desktop.h"
#include "shell/event_hub.h"
#include "shell/reply.h"

namespace zorvane::shell {

// What the shell knows of a message's sender; never read from the message itself.
struct MessageSource {
  std::string window;    // label of the sending view's window
  std::string page_uri;  // the view's current address
};

// The application facts the page may ask ("plugin:app|...").
struct AppFacts {
  std::string name;
  std::string version;
  std::string identifier;
};

class Bridge {
 public:
  // Runs one command call; the default runs it at once on the calling thread.
  using CommandRunner = std::function<void(std::function<void()>)>;

  // `desktop` and `hub` are borrowed and must outlive the bridge. Only the pages of the windows
  // `permitted_windows` may call the framework operations.
  Bridge(Desktop& desktop, EventHub& hub, AppFacts facts,
         std::vector<std::string> permitted_windows, CommandRunner run_command = nullptr);

  // Until a dispatcher is set every command is answered "Command {} not found".
  void set_dispatcher(std::shared_ptr<CommandDispatcher> dispatcher);

  // Handles one page message `{"cmd": NAME, "args": OBJECT}`; answers through `reply` once.
  void handle(const MessageSource& source, std::string_view message, ReplyPtr reply);

 private:
  void handle_plugin(const MessageSource& source, const std::string& cmd, const json::Value& args,
                     const ReplyPtr& reply);

  Desktop& desktop_;
  EventHub& hub_;
  const AppFacts facts_;
  const std::vector<std::string> permitted_windows_;
  const CommandRunner run_command_;
  std::mutex mu_;
  std::shared_ptr<CommandDispatcher> dispatcher_;  // guarded by mu_
};

// The framework's argument error: "invalid args `{key}` for command `{cmd}`: {reason}".
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_BRIDGE_H_
