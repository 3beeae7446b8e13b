/*
 * Runs posted tasks first in, first out on a fixed set of worker threads; the destructor sets
 * stopping_ and wakes every worker, then joins them.
 */
#include "shell/call_pool.h"

namespace zorvane::shell {

CallPool::CallPool(size_t threads) {
  // Zero becomes one, so posted tasks always have a worker.
  if (threads == 0) threads = 1;
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

CallPool::~CallPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void CallPool::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void CallPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mu_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // A worker returns only once stopping is set and the queue is empty, so tasks already queued
      // still run.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace zorvane::shell
