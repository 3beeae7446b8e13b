// The shared asynchronous runtime: a worker pool for short tasks (commands, the price refresh),
// a separate pool for blocking work (history imports, file reading), and steady timers.
//
// Thread-safe: every member may be called from any thread. Tasks must not throw; a task that
// does is caught and dropped (reported on stderr), so no exception leaves the runtime.
#ifndef ZORVANE_UTIL_RUNTIME_H_
#define ZORVANE_UTIL_RUNTIME_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace zorvane {

class Runtime {
 public:
  struct Options {
    size_t workers = 0;  // 0: one per core, at least 2
    size_t blocking_threads = 4;
  };
  Runtime();
  explicit Runtime(Options options);
  ~Runtime();  // cancels timers, waits for running tasks
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `task` on a worker.
  void spawn(std::function<void()> task);
  // Runs `task` on the blocking pool.
  void spawn_blocking(std::function<void()> task);

  // A one-shot timer; destroying or cancelling the handle stops it.
  class Timer {
   public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
  };
  // Runs `task` on a worker after `delay`.
  std::unique_ptr<Timer> after(std::chrono::steady_clock::duration delay,
                               std::function<void()> task);

  // Stops taking timers (one asked for later never runs) and waits for queued tasks to finish.
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane

#endif  // ZORVANE_UTIL_RUNTIME_H_
