// The command dispatcher: the commands the pages call, by exact name (those of the bridge's
// table, web/src/lib/bridge-contract.json; the build checks it serves each). It decodes each
// command's arguments by key in the table's order (the page's first, then the injected
// state), runs the sync commands on the calling thread (the shell's call workers) and the task
// commands on the runtime's workers, and answers the body's JSON or its error text unchanged.
//
// Argument failures answer "invalid args `{key}` for command `{command}`: {reason}", the reason
// being "command {command} missing required key {key}" or the JSON reader's text. A name that
// is none of them is left to the shell ("Command {} not found").
//
// Thread-safe: dispatch() is called by several call workers at once.
#ifndef ZORVANE_APP_DISPATCHER_H_
#define ZORVANE_APP_DISPATCHER_H_

#include <memory>
#include <string>
#include <string_view>

#include "app/application.h"
#include "shell/reply.h"
#include "util/json_read.h"

namespace zorvane::app {

class Dispatcher : public shell::CommandDispatcher {
 public:
  explicit Dispatcher(std::shared_ptr<Application> app) : app_(std::move(app)) {}
  bool dispatch(shell::Call& call) override;

 private:
  const std::shared_ptr<Application> app_;
};

// One call's answer as the page would get it.
struct Answer {
  bool found = true;  // false: none of the commands (the shell's "Command {} not found")
  bool ok = false;
  std::string json;  // the resolved JSON value, or the rejection's text (not quoted)
};
// Sends one call from the window `window` and waits for its answer, however the command runs.
Answer call_and_wait(shell::CommandDispatcher& dispatcher, std::string command, json::Value args,
                     std::string window = "main");

// The text of an injected state that start-up has not registered (yet).
std::string state_not_managed_text(std::string_view field, std::string_view command);

}  // namespace zorvane::app

#endif  // ZORVANE_APP_DISPATCHER_H_
