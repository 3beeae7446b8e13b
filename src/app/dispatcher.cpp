/*
 * Maps each page call's command name to a table entry whose body reads the call's arguments
 * through Arguments, fetches the injected state, runs the command function and turns its result
 * into JSON text or an error message. dispatch() looks the name up and then runs the body in one
 * of two places. Entries flagged as tasks are spawned on the runtime; the others run on the
 * caller's thread. In both cases run() settles the call's reply with one resolve or one reject. A
 * static_assert ties the table to the generated bridge list, entry by entry. call_and_wait wraps a
 * dispatch in a promise so that a synchronous caller can block until one reply callback delivers
 * the answer.
 */
#include "app/dispatcher.h"

#include <future>
#include <string>

#include "app/dashboard_commands.h"
#include "app/history_commands.h"
#include "app/settings_commands.h"
#include "app/system_commands.h"
#include "app/workspace_commands.h"
#include "db/receipt_page.h"
#include "records/bridge_contract_generated.h"
#include "records/settings.h"
#include "shell/bridge.h"
#include "util/json_read.h"
#include "util/text.h"

namespace zorvane::app {

// Used by Arguments for both the state and the manager checks. For example, field "state" and
// command "get_dashboard" give "state `state` of command `get_dashboard` is not managed".
std::string state_not_managed_text(std::string_view field, std::string_view command) {
  return "state `" + std::string(field) + "` of command `" + std::string(command) +
         "` is not managed";
}

namespace {

// One context is shared by every argument read. It is the second parameter each read callback
// receives.
const json::ReadContext kArgument(json::Source::kArgument);

// Reads one call's values in table order; every failure is the text the page gets.
class Arguments {
 public:
  // Holds references only, so it must not outlive the Application or the Call. run() builds it as
  // a temporary that lives for one body call.
  Arguments(Application& app, const shell::Call& call) : app_(app), call_(call) {}

  // Read is any callable taking (json::Value, ReadContext) and returning Result<T>. Bodies pass
  // lambdas to adapt readers with other signatures. Bodies chain these reads with
  // ZV_ASSIGN_OR_RETURN, so only the first failing key is reported. For example, list_receipts
  // with no "query" is answered "invalid args `query` for command `list_receipts`: command
  // list_receipts missing required key query".
  template <typename T, typename Read>
  Result<T> page(std::string_view key, Read&& read) const {
    const json::Value* value = call_.args.find(key);
    if (value == nullptr) {
      return make_error(shell::invalid_args_text(
          key, call_.command,
          "command " + call_.command + " missing required key " + std::string(key)));
    }
    Result<T> read_value = read(*value, kArgument);
    if (!read_value.ok()) {
      // Only the reader's message survives; it becomes the reason after the key and command
      // prefix.
      return make_error(shell::invalid_args_text(key, call_.command, read_value.error().message));
    }
    return read_value;
  }
  Result<std::string> string(std::string_view key) const {
    return page<std::string>(key, json::read_string);
  }
  Result<bool> boolean(std::string_view key) const { return page<bool>(key, json::read_bool); }
  Result<int32_t> i32(std::string_view key) const { return page<int32_t>(key, json::read_i32); }

  // A null state from the Application fails with field "state". Bodies ask for it after their
  // keys, so a bad argument is reported ahead of missing state.
  Result<std::shared_ptr<AppState>> state() const {
    std::shared_ptr<AppState> state = app_.state();
    if (state == nullptr) return make_error(state_not_managed_text("state", call_.command));
    return state;
  }
  // The start-at-logon facility (the `manager` of sync_autostart).
  Status manager() const {
    // Checks only that the service callable is set and returns no value. It is a precondition the
    // body checks before calling sync_autostart.
    if (!app_.services().sync_autostart) {
      return make_error(state_not_managed_text("manager", call_.command));
    }
    return {};
  }

 private:
  Application& app_;
  const shell::Call& call_;
};

// For commands with no payload: success becomes the JSON literal null, and an error passes through
// unchanged.
Result<std::string> null_answer(const Status& status) {
  if (!status.ok()) return status.error();
  return std::string("null");
}

// Serialize takes (const T&, std::string&) and writes into an empty string. An error result is
// returned without calling it.
template <typename T, typename Serialize>
Result<std::string> record_answer(const Result<T>& result, Serialize&& serialize) {
  if (!result.ok()) return result.error();
  std::string out;
  serialize(*result, out);
  return out;
}

using Body = Result<std::string> (*)(Application& app, const Arguments& args);

// body is a captureless lambda converted to a plain function pointer, which lets kCommands be
// constexpr. task selects the spawned path in dispatch().
struct Command {
  std::string_view name;
  bool task;
  Body body;
};

// Entries must follow the bridge list's order (see the static_assert below). Inside each body, the
// order of reads is the order in which errors are reported. For example, save_monitor_position
// reports a bad "x" before "y", and either before missing state.
constexpr Command kCommands[] = {
    {"get_dashboard", false,
     [](Application& app, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(auto state, args.state());
       return record_answer(get_dashboard(app, *state), serialize_dashboard);
     }},
    {"list_receipts", false,
     [](Application&, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(db::ReceiptQuery query,
                           args.page<db::ReceiptQuery>(
                               "query", [](const json::Value& v, const json::ReadContext& ctx) {
                                 return db::receipt_query_from_value(v, ctx);
                               }));
       ZV_ASSIGN_OR_RETURN(auto state, args.state());
       return record_answer(list_receipts(query, *state), db::serialize_receipt_page);
     }},
    {"get_monitor_data", false,
     [](Application&, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(auto state, args.state());
       return record_answer(get_monitor_data(*state), taskbar::serialize_monitor_data);
     }},
    {"save_monitor_position", false,
     [](Application& app, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(int32_t x, args.i32("x"));
       ZV_ASSIGN_OR_RETURN(int32_t y, args.i32("y"));
       ZV_ASSIGN_OR_RETURN(auto state, args.state());
       return null_answer(save_monitor_position(x, y, app, *state));
     }},
    {"play_sound", false,
     [](Application& app, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(std::string effect, args.string("effect"));
       return null_answer(play_sound(effect, app));
     }},
    {"close_workspace", false,
     [](Application& app, const Arguments&) -> Result<std::string> {
       return null_answer(close_workspace(app));
     }},
    {"sync_autostart", false,
     [](Application& app, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(bool enabled, args.boolean("enabled"));
       // The "enabled" key is read before the manager check, so a bad argument wins over a missing
       // service.
       ZV_RETURN_IF_ERROR(args.manager());
       return null_answer(sync_autostart(enabled, app));
     }},
    {"initialize_history", false,
     [](Application& app, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(std::string scope, args.string("scope"));
       ZV_ASSIGN_OR_RETURN(bool include_titles, args.boolean("includeTitles"));
       ZV_ASSIGN_OR_RETURN(auto state, args.state());
       return record_answer(initialize_history(scope, include_titles, app, *state),
                            ingest::serialize_import_progress);
     }},
    {"reimport_history", false,
     [](Application& app, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(auto state, args.state());
       return record_answer(reimport_history(app, *state), ingest::serialize_import_progress);
     }},
    {"rebuild_history", false,
     [](Application& app, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(auto state, args.state());
       return record_answer(rebuild_history(app, *state), ingest::serialize_import_progress);
     }},
    {"cancel_history_import", false,
     [](Application& app, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(auto state, args.state());
       // The bool is written as the JSON literals true or false directly, with no serializer.
       ZV_ASSIGN_OR_RETURN(bool was_running, cancel_history_import(app, *state));
       return std::string(was_running ? "true" : "false");
     }},
    {"save_settings", true,
     [](Application& app, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(records::AppSettings settings,
                           args.page<records::AppSettings>(
                               "settings", [](const json::Value& v, const json::ReadContext&) {
                                 // This reader ignores the context; its error message is still
                                 // wrapped by page() with the "settings" key.
                                 return records::app_settings_from_value(v);
                               }));
       ZV_ASSIGN_OR_RETURN(auto state, args.state());
       return null_answer(save_settings(std::move(settings), app, *state));
     }},
    {"open_workspace", true,
     [](Application& app, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(std::string view, args.string("view"));
       return null_answer(open_workspace(view, app));
     }},
    {"refresh_pricing", true,
     [](Application& app, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(auto state, args.state());
       return null_answer(refresh_pricing(app, *state));
     }},
    {"check_for_update", true,
     [](Application&, const Arguments&) -> Result<std::string> {
       return record_answer(check_for_update(),
                            [](const updater::UpdateCheckResult& r, std::string& out) {
                              // updater::to_json returns the text, so the adapter assigns it
                              // instead of appending.
                              out = updater::to_json(r);
                            });
     }},
    {"download_update", true,
     [](Application&, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(std::string version, args.string("version"));
       return record_answer(
           download_update(version),
           [](const updater::DownloadResult& r, std::string& out) { out = updater::to_json(r); });
     }},
    {"install_update", true,
     [](Application& app, const Arguments& args) -> Result<std::string> {
       ZV_ASSIGN_OR_RETURN(std::string version, args.string("version"));
       return null_answer(install_update(version, app));
     }},
};
// The table of the bridge is the one list of the commands; the pages' wrappers are written from
// it too. A command missing here, added, renamed or moved stops the build.
constexpr bool serves_the_bridges_commands() {
  // The length check comes first so the index loop never reads past kCommands. Because the
  // function is constexpr, any mismatch fails the static_assert at compile time.
  if (std::size(kCommands) != kBridgeCommands.size()) return false;
  for (size_t i = 0; i < kBridgeCommands.size(); ++i) {
    if (kCommands[i].name != kBridgeCommands[i]) return false;
  }
  return true;
}
static_assert(serves_the_bridges_commands(),
              "kCommands must be the commands of web/src/lib/bridge-contract.json, in its order");

// Linear scan with exact, case-sensitive comparison; the first matching entry is returned.
const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// The body's JSON text resolves the reply; an error rejects it with only the error's message.
void run(Application& app, const Command& command, const shell::Call& call) {
  Result<std::string> answer = command.body(app, Arguments(app, call));
  if (answer.ok()) {
    call.reply->resolve(std::move(answer).value());
  } else {
    call.reply->reject(answer.error().message);
  }
}

}  // namespace

// Returns false only for an unknown name, leaving the reply unsettled so the caller can answer
// "not found". A true return means the reply has been settled or will be settled by the task.
bool Dispatcher::dispatch(shell::Call& call) {
  const Command* command = find_command(call.command);
  if (command == nullptr) return false;
  if (!command->task) {
    run(*app_, *command, call);
    return true;
  }
  // The task reads its own arguments, so even an argument error is answered from the task.
  app_->runtime().spawn([app = app_, command, call = call] { run(*app, *command, call); });
  return true;
}

}  // namespace zorvane::app

namespace zorvane::app {

// Works with any CommandDispatcher, not only Dispatcher. The answer comes back whether the reply
// is settled inline or later on a runtime thread.
Answer call_and_wait(shell::CommandDispatcher& dispatcher, std::string command, json::Value args,
                     std::string window) {
  // The promise is shared with the reply callback, which may run on another thread.
  auto answered = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = answered->get_future();
  auto reply = std::make_shared<shell::Reply>([answered](bool ok, std::string json) {
    Answer a{true, ok, std::move(json)};
    if (!ok) {
      // A rejection travels as a JSON string; the caller wants its text.
      json::ParseResult text = json::parse(a.json);
      // A rejection that parses as a JSON string is unquoted; any other text is kept raw. For
      // example, the text "\"boom\"" becomes boom.
      if (text.ok() && text.value->is_string()) a.json = text.value->as_string();
    }
    answered->set_value(std::move(a));
  });
  shell::Call call{std::move(command), std::move(args), std::move(window), reply};
  // From here the Call holds the only reference to the reply the function made.
  reply.reset();
  // When nothing is found, no callback runs and the future is left unread.
  if (!dispatcher.dispatch(call))
    return Answer{false, false,
                  "Command " + text::refused_value(call.command).joined() + " not found"};
  // Drops this Call's reference, so the reply stays owned only by what the dispatcher kept, such
  // as a spawned task's copy.
  call.reply.reset();
  // Blocks until the reply's callback sets the value, on whichever thread settles it.
  return answer.get();
}

}  // namespace zorvane::app
