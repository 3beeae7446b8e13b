// One call from a page and its single answer.
//
// A Reply answers exactly once: the first resolve or reject goes to the page, later ones are
// dropped, and a Reply destroyed unanswered rejects with kDroppedText so no promise of the page
// is left hanging. Thread-safe.
#ifndef ZORVANE_SHELL_REPLY_H_
#define ZORVANE_SHELL_REPLY_H_

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/json_read.h"

namespace zorvane::shell {

class Reply {
 public:
  // `sink(ok, json)`: ok with the answer's JSON value, or not ok with the error text as a JSON
  // string. Called at most once, from the thread that answers.
  using Sink = std::function<void(bool ok, std::string json)>;
  static constexpr std::string_view kDroppedText = "the call ended without an answer";

  explicit Reply(Sink sink) : sink_(std::move(sink)) {}
  ~Reply();
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  // REQUIRES: `json_value` is one JSON value.
  void resolve(std::string json_value);
  void reject(std::string_view text);
  bool answered() const { return answered_.load(); }

 private:
  void send(bool ok, std::string json);

  Sink sink_;
  std::atomic<bool> answered_{false};
};
using ReplyPtr = std::shared_ptr<Reply>;

// A command call as the dispatcher sees it.
struct Call {
  std::string command;  // exactly as the page sent it
  json::Value args;     // a JSON object (empty when the page sent none)
  std::string window;   // label of the calling window (known to the shell, not sent by the page)
  ReplyPtr reply;
};

// Where the shell routes every call that is not a framework operation ("plugin:...").
// Thread-safe: called on the shell's call workers, several at once.
class CommandDispatcher {
 public:
  virtual ~CommandDispatcher() = default;
  // Answers false when `call.command` is none of its commands; the shell then rejects the call
  // with "Command {} not found". When it answers true it owns the reply (it may answer later,
  // from any thread).
  virtual bool dispatch(Call& call) = 0;
};

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_REPLY_H_
