#include "util/runtime.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

namespace zorvane {

namespace {

// Runs a task; nothing it throws may leave the runtime.
void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "background task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "background task failed\n");
  }
}

size_t default_workers() { return std::max<size_t>(2, std::thread::hardware_concurrency()); }

// One timer's state, shared by the handle and the pending wait so either may go first.
class AsioTimer : public std::enable_shared_from_this<AsioTimer> {
 public:
  AsioTimer(asio::thread_pool& pool, std::function<void()> task)
      : timer_(pool.get_executor()), task_(std::move(task)) {}

  void start(std::chrono::steady_clock::duration delay) {
    std::lock_guard<std::mutex> lock(mu_);
    if (cancelled_) return;  // a pending wait would hold the pool until it fell due
    timer_.expires_after(delay);
    timer_.async_wait([self = shared_from_this()](const std::error_code& ec) {
      if (ec || self->cancelled_) return;
      run_guarded(self->task_);
    });
  }

  void cancel() {
    cancelled_ = true;
    std::lock_guard<std::mutex> lock(mu_);
    timer_.cancel();
  }

 private:
  std::mutex mu_;
  asio::steady_timer timer_;  // guarded by mu_
  std::function<void()> task_;
  std::atomic<bool> cancelled_{false};
};

// The handle given to callers; dropping it cancels the timer.
class TimerHandle : public Runtime::Timer {
 public:
  explicit TimerHandle(std::shared_ptr<AsioTimer> timer) : timer_(std::move(timer)) {}
  ~TimerHandle() override { timer_->cancel(); }
  void cancel() override { timer_->cancel(); }

 private:
  std::shared_ptr<AsioTimer> timer_;
};

}  // namespace

struct Runtime::Impl {
  explicit Impl(Options options)
      : workers(options.workers == 0 ? default_workers() : options.workers),
        blocking(std::max<size_t>(1, options.blocking_threads)) {}
  asio::thread_pool workers;
  asio::thread_pool blocking;
  std::once_flag stopped;
  std::mutex timers_mu;
  std::vector<std::weak_ptr<AsioTimer>> timers;  // guarded by timers_mu
  bool stopping = false;                         // guarded by timers_mu

  // A timer asked for once shutdown began (by a task that is still finishing) is born
  // cancelled, so shutdown does not wait for it to fall due.
  std::shared_ptr<AsioTimer> new_timer(std::function<void()> task) {
    auto timer = std::make_shared<AsioTimer>(workers, std::move(task));
    std::lock_guard<std::mutex> lock(timers_mu);
    if (stopping) {
      timer->cancel();
      return timer;
    }
    std::erase_if(timers, [](const auto& t) { return t.expired(); });
    timers.push_back(timer);
    return timer;
  }
};

Runtime::Runtime() : Runtime(Options{}) {}
Runtime::Runtime(Options options) : impl_(std::make_unique<Impl>(options)) {}
Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task) {
  asio::post(impl_->workers, [task = std::move(task)] { run_guarded(task); });
}

void Runtime::spawn_blocking(std::function<void()> task) {
  asio::post(impl_->blocking, [task = std::move(task)] { run_guarded(task); });
}

std::unique_ptr<Runtime::Timer> Runtime::after(std::chrono::steady_clock::duration delay,
                                               std::function<void()> task) {
  auto timer = impl_->new_timer(std::move(task));
  timer->start(delay);
  return std::make_unique<TimerHandle>(std::move(timer));
}

void Runtime::shutdown() {
  std::call_once(impl_->stopped, [this] {
    // A pending timer would hold the pool until it fell due: stop them all first.
    {
      std::lock_guard<std::mutex> lock(impl_->timers_mu);
      impl_->stopping = true;
      for (auto& weak : impl_->timers) {
        if (auto timer = weak.lock()) timer->cancel();
      }
    }
    impl_->workers.wait();
    impl_->blocking.wait();
  });
}

}  // namespace zorvane
