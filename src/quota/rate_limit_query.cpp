#include "quota/rate_limit_query.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/process/child_process.h"
#include "quota/app_server_protocol.h"
#include "quota/quota_messages.h"
#include "util/os_error.h"

namespace zorvane::quota {
namespace {

using namespace messages;

// Carries exactly one outcome from the reader thread to the waiting caller. Shared by both;
// the reader may outlive the query, and then its late outcome is dropped with the channel.
struct OutcomeChannel {
  std::mutex mu;
  std::condition_variable ready;
  std::optional<Result<json::Value>> outcome;  // guarded by mu
};

// Body of the reader thread: owns the output pipe and closes it when done.
void run_rate_limit_reader(UniqueFd output, std::shared_ptr<OutcomeChannel> channel) {
  LineReader reader(output.get());
  Result<json::Value> outcome = read_app_server_response(reader);
  {
    std::lock_guard<std::mutex> lock(channel->mu);
    channel->outcome.emplace(std::move(outcome));
  }
  channel->ready.notify_all();
}

}  // namespace

Result<records::UsageSnapshot> query_live_rate_limits() {
  QueryOptions options;
  options.env = current_cli_search_env();
  return query_live_rate_limits(options);
}

Result<records::UsageSnapshot> query_live_rate_limits(const QueryOptions& options) {
  platform::ignore_sigpipe();
  std::optional<std::filesystem::path> executable = find_codex_cli(options.env);
  if (!executable) return failure(kNotFound);

  platform::SpawnOptions spawn;
  spawn.executable = *executable;
  spawn.arguments = {"app-server", "--listen", "stdio://"};
  auto started = platform::ChildProcess::spawn(spawn);
  if (!started.ok()) return failure(kStartFailed, started.error().message);
  // The child's destructor also kills the group and reaps it, so no early return below leaves
  // the app server or anything it started running.
  std::unique_ptr<platform::ChildProcess> child = std::move(started).value();

  if (child->stdin_fd() < 0) return failure(kNoInput);
  UniqueFd output = child->take_stdout();
  if (!output.valid()) return failure(kNoOutput);

  const std::string initialize = initialize_request();
  for (std::string_view line :
       {std::string_view(initialize), kInitializedNotification, kRateLimitsRequest}) {
    Status written = child->write_stdin(line);
    if (!written.ok()) return failure(kWriteFailed, written.error().message);
  }

  auto channel = std::make_shared<OutcomeChannel>();
  try {
    std::thread(run_rate_limit_reader, std::move(output), channel).detach();
  } catch (const std::system_error& e) {
    return failure(kReadFailed, os_error_text(e.code().value()));
  }
  auto deadline = std::chrono::steady_clock::now() + options.timeout;

  std::optional<Result<json::Value>> outcome;
  {
    std::unique_lock<std::mutex> lock(channel->mu);
    channel->ready.wait_until(lock, deadline, [&] { return channel->outcome.has_value(); });
    if (channel->outcome) outcome = std::move(channel->outcome);
  }
  // End the app server (and its children) before looking at the outcome; an already exited
  // child is no failure.
  child->kill_group_and_wait();

  if (!outcome) return failure(kTimedOut);
  if (!outcome->ok()) return std::move(*outcome).error();
  return records::parse_rate_limits_response(outcome->value());
}

}  // namespace zorvane::quota
