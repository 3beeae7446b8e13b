/*
 * Checks the sender of each page message by the view it came through, parses the message as a JSON
 * call object, then splits it by name. Framework names pass a permission check and are answered at
 * once in handle_plugin: window operations through the Window found by label, listener changes
 * through the EventHub, and app facts from AppFacts. Every other name becomes a Call that the
 * command runner hands to the dispatcher current when handle() ran. On each path the reply is
 * either resolved with JSON text or rejected with a message.
 */
#include "shell/bridge.h"

#include <utility>

#include "shell/assets.h"
#include "shell/permissions.h"
#include "util/json_write.h"
#include "util/text.h"

namespace zorvane::shell {

// Builds the framework's argument error text; e.g. key "x", command "plugin:window|set_position"
// and reason "expected i32" give "invalid args `x` for command `plugin:window|set_position`:
// expected i32".
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

// A null runner is replaced by one that calls the task at once on the calling thread, so
// run_command_ is never empty when handle() uses it.
Bridge::Bridge(Desktop& desktop, EventHub& hub, AppFacts facts,
               std::vector<std::string> permitted_windows, CommandRunner run_command)
    : desktop_(desktop),
      hub_(hub),
      facts_(std::move(facts)),
      permitted_windows_(std::move(permitted_windows)),
      run_command_(run_command ? std::move(run_command)
                               : CommandRunner([](std::function<void()> task) { task(); })) {}

void Bridge::set_dispatcher(std::shared_ptr<CommandDispatcher> dispatcher) {
  std::lock_guard<std::mutex> lock(mu_);
  dispatcher_ = std::move(dispatcher);
}

void Bridge::handle(const MessageSource& source, std::string_view message, ReplyPtr reply) {
  // The sender is known by the view the message came through: its window must be ours and
  // its current page one of the program's own, whatever the message says.
  if (!is_own_page(source.page_uri)) {
    reply->reject("message refused: the sending page is not one of the program's own");
    return;
  }
  // Only the window's existence is checked here; handle_plugin looks it up again where it is used,
  // since it may be gone by then.
  if (desktop_.get_window(source.window) == nullptr) {
    reply->reject("message refused: no window labelled \"" + source.window + "\"");
    return;
  }
  json::ParseOptions options;
  // With keep_last_duplicate a repeated key takes its last value, so {"cmd":"a","cmd":"b"} calls
  // b.
  options.keep_last_duplicate = true;
  json::ParseResult parsed = json::parse(message, options);
  if (!parsed.ok() || !parsed.value->is_object()) {
    reply->reject("message refused: not a call object");
    return;
  }
  const json::Value* cmd = parsed.value->find("cmd");
  if (cmd == nullptr || !cmd->is_string()) {
    reply->reject("message refused: the call names no command");
    return;
  }
  const json::Value* args = parsed.value->find("args");
  // Absent or null args become an empty object, so later reads report a missing key rather than a
  // missing object.
  json::Value arguments = json::Value::make_object();
  if (args != nullptr && !args->is_null()) {
    if (!args->is_object()) {
      reply->reject("message refused: the arguments of " + cmd->as_string() + " are not an object");
      return;
    }
    arguments = *args;
  }

  const std::string& name = cmd->as_string();
  if (is_plugin_call(name)) {
    // The permission check uses the sender's window and page, never the message text, and runs
    // before any framework operation.
    Status allowed = check_permission(name, source.window, source.page_uri, permitted_windows_);
    if (!allowed.ok()) {
      reply->reject(allowed.error().message);
      return;
    }
    handle_plugin(source, name, arguments, reply);
    return;
  }

  // The dispatcher is copied under mu_ so set_dispatcher() may run at the same time; the task
  // keeps this copy alive even if a newer one is set meanwhile.
  std::shared_ptr<CommandDispatcher> dispatcher;
  {
    std::lock_guard<std::mutex> lock(mu_);
    dispatcher = dispatcher_;
  }
  // The call is held in a shared_ptr so the task stays copyable, as std::function requires, and
  // the call outlives handle() until the runner runs it.
  auto call = std::make_shared<Call>(Call{name, std::move(arguments), source.window, reply});
  run_command_([dispatcher = std::move(dispatcher), call] {
    // No dispatcher yet and a dispatcher that does not take the name both get the same "not found"
    // answer.
    if (dispatcher == nullptr || !dispatcher->dispatch(*call)) {
      call->reply->reject("Command " + text::refused_value(call->command).joined() + " not found");
    }
  });
}

namespace {

const json::ReadContext kArgs(json::Source::kArgument);

// Reads the argument `key` of `cmd` with `read`, in the framework's argument error form.
template <typename T, typename F>
Result<T> arg(const json::Value& args, std::string_view cmd, std::string_view key, F&& read) {
  // A missing key fails with a reason of its own; a present key that read() refuses keeps read()'s
  // message as the reason.
  const json::Value* v = args.find(key);
  if (v == nullptr) {
    return make_error(invalid_args_text(
        key, cmd, "command " + std::string(cmd) + " missing required key " + std::string(key)));
  }
  Result<T> r = read(*v, kArgs);
  if (!r.ok()) return make_error(invalid_args_text(key, cmd, r.error().message));
  return r;
}

std::string json_string(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

std::string json_bool(bool b) { return b ? "true" : "false"; }

// An absent monitor becomes the JSON literal null rather than an error.
std::string monitor_json(const std::optional<MonitorInfo>& m) {
  return m ? to_json(*m) : std::string("null");
}

// Answers `r` (a Status or a Result of a JSON text) on `reply`.
void answer(const ReplyPtr& reply, const Status& s) {
  // A successful Status resolves with the JSON text null, the answer of every operation that
  // returns nothing.
  if (s.ok()) {
    reply->resolve("null");
  } else {
    reply->reject(s.error().message);
  }
}
void answer(const ReplyPtr& reply, Result<std::string> r) {
  if (r.ok()) {
    reply->resolve(std::move(r).value());
  } else {
    reply->reject(r.error().message);
  }
}

// Passes an error through unchanged and turns a value into JSON text with to_text; e.g.
// is_visible() giving true answers "true".
template <typename T, typename F>
Result<std::string> map_json(Result<T> r, F&& to_text) {
  if (!r.ok()) return std::move(r).error();
  return to_text(r.value());
}

// Maps an op name to one Window call. Setters read their arguments first and answer null; getters
// answer their value as JSON. The first missing or unreadable argument ends the call with its
// error before the window is touched.
Result<std::string> window_operation(Window& w, std::string_view op, const json::Value& args,
                                     std::string_view cmd) {
  auto done = [](const Status& s) -> Result<std::string> {
    if (!s.ok()) return s.error();
    return std::string("null");
  };
  if (op == "set_size") {
    // Width and height are logical pixels, while set_position below takes physical ones.
    ZV_ASSIGN_OR_RETURN(double width, arg<double>(args, cmd, "width", json::read_f64));
    ZV_ASSIGN_OR_RETURN(double height, arg<double>(args, cmd, "height", json::read_f64));
    return done(w.set_size({width, height}));
  }
  if (op == "set_position") {
    ZV_ASSIGN_OR_RETURN(int32_t x, arg<int32_t>(args, cmd, "x", json::read_i32));
    ZV_ASSIGN_OR_RETURN(int32_t y, arg<int32_t>(args, cmd, "y", json::read_i32));
    return done(w.set_position({x, y}));
  }
  // Both pin ops read the same key "value"; the op name picks which call is made.
  if (op == "set_always_on_top" || op == "set_always_on_bottom") {
    ZV_ASSIGN_OR_RETURN(bool on, arg<bool>(args, cmd, "value", json::read_bool));
    return done(op == "set_always_on_top" ? w.set_always_on_top(on) : w.set_always_on_bottom(on));
  }
  if (op == "center") return done(w.center());
  if (op == "show") return done(w.show());
  if (op == "hide") return done(w.hide());
  if (op == "minimize") return done(w.minimize());
  if (op == "close") return done(w.close());
  if (op == "start_dragging") return done(w.start_dragging());
  if (op == "internal_toggle_maximize") return done(w.toggle_maximize());
  auto position = [](PhysicalPosition p) { return to_json(p); };
  auto size = [](PhysicalSize s) { return to_json(s); };
  if (op == "outer_position") return map_json(w.outer_position(), position);
  if (op == "inner_position") return map_json(w.inner_position(), position);
  if (op == "outer_size") return map_json(w.outer_size(), size);
  if (op == "inner_size") return map_json(w.inner_size(), size);
  if (op == "current_monitor") return map_json(w.current_monitor(), monitor_json);
  if (op == "primary_monitor") return map_json(w.primary_monitor(), monitor_json);
  if (op == "is_visible") return map_json(w.is_visible(), json_bool);
  if (op == "is_minimized") return map_json(w.is_minimized(), json_bool);
  if (op == "scale_factor") {
    return map_json(w.scale_factor(), [](double s) {
      std::string out;
      json::append_double(out, s);
      return out;
    });
  }
  // An op not matched above, e.g. "set_title", is refused with text that names the whole command.
  return make_error(text::refused_value(cmd).joined() + " is not available in this shell");
}

}  // namespace

void Bridge::handle_plugin(const MessageSource& source, const std::string& cmd,
                           const json::Value& args, const ReplyPtr& reply) {
  // The area is the text between the prefix and the first bar, the op whatever follows the bar;
  // with a "plugin:" prefix, plugin:window|show gives "window" and "show". Without a bar the area
  // runs to the end and the op is empty.
  const size_t bar = cmd.find('|');
  const std::string area = cmd.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
  const std::string op = bar == std::string::npos ? std::string() : cmd.substr(bar + 1);

  if (area == "window") {
    // The window may have been destroyed since handle() checked it; then the call is rejected with
    // the window-gone text.
    std::shared_ptr<Window> window = desktop_.get_window(source.window);
    if (window == nullptr) {
      reply->reject(window_gone_error(source.window).message);
      return;
    }
    answer(reply, window_operation(*window, op, args, cmd));
    return;
  }
  if (area == "event" && op == "listen") {
    Result<std::string> event = arg<std::string>(args, cmd, "event", json::read_string);
    if (!event.ok()) return answer(reply, Status(event.error()));
    // The listener is registered for the sender's window, and its id is answered as a bare JSON
    // number.
    Result<uint32_t> id = hub_.listen(source.window, *event);
    if (!id.ok()) return answer(reply, Status(id.error()));
    reply->resolve(std::to_string(*id));
    return;
  }
  if (area == "event" && op == "unlisten") {
    Result<uint32_t> id = arg<uint32_t>(args, cmd, "eventId", json::read_u32);
    if (!id.ok()) return answer(reply, Status(id.error()));
    // Answers null whether or not a listener with that id belonged to this window.
    hub_.unlisten(source.window, *id);
    reply->resolve("null");
    return;
  }
  if (area == "app") {
    // Each fact is answered as a JSON string literal; any other app op falls through to the
    // rejection below.
    if (op == "version") return reply->resolve(json_string(facts_.version));
    if (op == "name") return reply->resolve(json_string(facts_.name));
    if (op == "identifier") return reply->resolve(json_string(facts_.identifier));
  }
  // Granted, but no page of the program uses it.
  reply->reject(cmd + " is not available in this shell");
}

}  // namespace zorvane::shell
