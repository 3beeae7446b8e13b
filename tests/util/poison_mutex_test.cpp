/*
 * Checks that a PoisonMutex is poisoned for good once an exclusive holder fails, that shared
 * readers never poison it, and that both guard kinds still lock and report the poison.
 */
#include "util/poison_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "testing/poison.h"

namespace zorvane {
namespace {

using testing::fail_while_holding;

TEST(PoisonMutexTest, AHolderThatFailsPoisonsForGood) {
  PoisonMutex mutex;
  {
    PoisonMutex::Guard guard(mutex);
    EXPECT_FALSE(guard.poisoned());
  }
  fail_while_holding(mutex);
  PoisonMutex::Guard after(mutex);  // still usable
  EXPECT_TRUE(after.poisoned());
}

TEST(PoisonMutexTest, ReadersShareAndNeverPoison) {
  PoisonMutex mutex;
  try {
    PoisonMutex::ReadGuard first(mutex);
    PoisonMutex::ReadGuard second(mutex);  // a second reader does not wait for the first
    // The throw unwinds both read guards, and that must not poison the mutex.
    throw std::runtime_error("reader failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(mutex.poisoned());
  fail_while_holding(mutex);
  PoisonMutex::ReadGuard reader(mutex);
  EXPECT_TRUE(reader.poisoned());
}

}  // namespace
}  // namespace zorvane
