#include "util/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace zorvane {
namespace {

using namespace std::chrono_literals;

TEST(RuntimeTest, SpawnAndSubmitRunOnWorkers) {
  Runtime rt;
  auto caller = std::this_thread::get_id();
  auto future = rt.submit([] { return std::this_thread::get_id(); });
  EXPECT_NE(future.get(), caller);
  std::atomic<int> ran{0};
  for (int i = 0; i < 50; ++i) rt.spawn_blocking([&] { ran++; });
  rt.shutdown();
  EXPECT_EQ(ran.load(), 50);
}

TEST(RuntimeTest, ATaskThatThrowsDoesNotStopTheRuntime) {
  Runtime rt;
  rt.spawn([] { throw std::runtime_error("boom"); });
  EXPECT_EQ(rt.submit([] { return 7; }).get(), 7);
}

TEST(RuntimeTest, TimersFireAndStopWhenCancelled) {
  Runtime rt(Runtime::Options{1, 1});
  std::atomic<int> once{0}, repeated{0};
  auto one = rt.after(10ms, [&] { once++; });
  auto every = rt.every(0ms, 20ms, [&] { repeated++; });
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while ((once.load() < 1 || repeated.load() < 3) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(once.load(), 1);
  EXPECT_GE(repeated.load(), 3);
  every.reset();  // dropping the handle stops it
  int seen = repeated.load();
  // On one worker, timers run in the order they fall due: once a probe due three periods on
  // has run, a repeat that outlived the reset would have run before it.
  std::promise<void> probe_ran;
  auto probe = rt.after(60ms, [&] { probe_ran.set_value(); });
  ASSERT_EQ(probe_ran.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_LE(repeated.load(), seen + 1);  // at most one run that had already begun
}

TEST(RuntimeTest, ShutdownEndsRepeatingTimers) {
  Runtime rt;
  auto forever = rt.every(1ms, 1ms, [] {});
  rt.shutdown();  // must return although the timer handle is still alive
  SUCCEED();
}

// A task still running when shutdown begins may ask for a timer (the price refresh sets its next
// round): shutdown must not wait for that timer to fall due, and the timer never runs.
TEST(RuntimeTest, ATimerAskedForDuringShutdownDoesNotHoldIt) {
  Runtime rt;
  std::promise<void> running;
  std::atomic<bool> fired{false};
  std::unique_ptr<Runtime::Timer> late;
  rt.spawn([&] {
    running.set_value();
    std::this_thread::sleep_for(200ms);
    late = rt.after(1h, [&] { fired = true; });
  });
  running.get_future().wait();
  auto stopped = std::async(std::launch::async, [&] { rt.shutdown(); });
  EXPECT_EQ(stopped.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(fired.load());
}

}  // namespace
}  // namespace zorvane
