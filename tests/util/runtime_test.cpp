#include "util/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace zorvane {
namespace {

using namespace std::chrono_literals;

TEST(RuntimeTest, TasksRunOnThePoolsThreads) {
  Runtime rt;
  const auto caller = std::this_thread::get_id();
  std::promise<std::thread::id> worker;
  rt.spawn([&] { worker.set_value(std::this_thread::get_id()); });
  EXPECT_NE(worker.get_future().get(), caller);
  std::atomic<int> ran{0};
  for (int i = 0; i < 50; ++i) rt.spawn_blocking([&] { ran++; });
  rt.shutdown();
  EXPECT_EQ(ran.load(), 50);
}

TEST(RuntimeTest, ATaskThatThrowsDoesNotStopTheRuntime) {
  Runtime rt(Runtime::Options{1, 1});
  rt.spawn([] { throw std::runtime_error("boom"); });
  std::promise<int> after;
  rt.spawn([&] { after.set_value(7); });
  EXPECT_EQ(after.get_future().get(), 7);
}

TEST(RuntimeTest, ATimerFiresOnceAndACancelledOneNever) {
  Runtime rt(Runtime::Options{1, 1});
  // The one worker is held until the timers are cancelled, so none of them can have run first,
  // however slow the machine.
  std::promise<void> release;
  rt.spawn([held = release.get_future().share()] { held.wait(); });
  std::atomic<int> fired{0}, cancelled{0}, dropped{0};
  std::promise<void> fired_once;
  auto one = rt.after(10ms, [&] {
    fired++;
    fired_once.set_value();
  });
  auto stopped = rt.after(10ms, [&] { cancelled++; });
  auto gone = rt.after(10ms, [&] { dropped++; });
  stopped->cancel();
  gone.reset();  // dropping the handle stops it too
  release.set_value();
  ASSERT_EQ(fired_once.get_future().wait_for(30s), std::future_status::ready);
  // On one worker, timers run in the order they fall due: once a probe due after the cancelled
  // ones has run, they would have run before it.
  std::promise<void> probe_ran;
  auto probe = rt.after(30ms, [&] { probe_ran.set_value(); });
  ASSERT_EQ(probe_ran.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_EQ(fired.load(), 1);
  EXPECT_EQ(cancelled.load(), 0);
  EXPECT_EQ(dropped.load(), 0);
}

TEST(RuntimeTest, ShutdownDoesNotWaitForAPendingTimer) {
  Runtime rt;
  std::atomic<bool> fired{false};
  auto pending = rt.after(1h, [&] { fired = true; });
  auto stopped = std::async(std::launch::async, [&] { rt.shutdown(); });
  // The handle is still alive: shutdown must return all the same.
  EXPECT_EQ(stopped.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(fired.load());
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
