/*
 * Runs the context builder on a dedicated thread with an 8 MiB stack and hands its result back to
 * the caller, which blocks until that thread ends.
 */
#include "shell/app_context.h"

#include <pthread.h>

#include <exception>
#include <optional>

namespace zorvane::shell {

namespace {

struct ContextJob {
  const std::function<Result<AppContext>()>* build;
  std::optional<Result<AppContext>> result;
};

void* context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    // A std::exception thrown by the builder becomes an error result instead of escaping the
    // thread.
    job->result.emplace((*job->build)());
  } catch (const std::exception& e) {
    job->result.emplace(make_error(std::string("building the context failed: ") + e.what()));
  }
  return nullptr;
}

}  // namespace

Result<AppContext> run_context_creation(const std::function<Result<AppContext>()>& build) {
  constexpr size_t kStack = 8 * 1024 * 1024;  // 0x800000
  static_assert(kStack == 0x800000);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return make_error("unable to create thread with 8MiB stack");
  ContextJob job{&build, std::nullopt};
  pthread_t thread;
  // Because of short-circuit evaluation, no thread is created when the stack size cannot be set.
  const bool started = pthread_attr_setstacksize(&attr, kStack) == 0 &&
                       pthread_create(&thread, &attr, context_thread, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return make_error("unable to create thread with 8MiB stack");
  // Joining before reading makes the thread's write to job.result visible here, and it keeps job,
  // which lives on this stack, alive for the whole run of the thread.
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace zorvane::shell
