// The shell's call workers: page calls are delivered here, never on the UI thread, so a command
// that waits (the 12-second quota query) freezes no window. Thread-safe.
#ifndef ZORVANE_SHELL_CALL_POOL_H_
#define ZORVANE_SHELL_CALL_POOL_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvane::shell {

class CallPool {
 public:
  explicit CallPool(size_t threads);
  ~CallPool();  // runs what is queued, then joins
  CallPool(const CallPool&) = delete;
  CallPool& operator=(const CallPool&) = delete;

  void post(std::function<void()> task);

 private:
  void run();

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;  // guarded by mu_
  bool stopping_ = false;                    // guarded by mu_
  std::vector<std::thread> threads_;
};

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_CALL_POOL_H_
