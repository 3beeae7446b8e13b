/*
 * Checks that run_context_creation runs its builder on a thread with an 8 MiB stack and hands back
 * the builder's AppContext. It also checks that a builder's error comes back with its message
 * unchanged.
 */
#include "shell/app_context.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

namespace zorvane::shell {
namespace {

// Uses the GNU pthread_getattr_np to read the current thread's stack size. It returns 0 when the
// attributes cannot be read, so that failure shows up as a failed comparison.
size_t stack_size_of_this_thread() {
  pthread_attr_t attr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

TEST(AppContextCreation, RunsTheBuilderOnAnEightMebibyteStackAndPassesItsAnswer) {
  size_t stack = 0;
  Result<AppContext> built = run_context_creation([&]() -> Result<AppContext> {
    // Measured inside the builder, so it reports the stack of the thread that run_context_creation
    // ran it on.
    stack = stack_size_of_this_thread();
    AppContext ctx;
    ctx.product_name = "Probe";
    return ctx;
  });
  ASSERT_TRUE(built.ok()) << built.error().message;
  EXPECT_EQ(built->product_name, "Probe");
  EXPECT_EQ(stack, size_t{8} * 1024 * 1024);

  Result<AppContext> failed =
      run_context_creation([]() -> Result<AppContext> { return make_error("no page files"); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "no page files");
}

}  // namespace
}  // namespace zorvane::shell
