#include "util/poison_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvane {
namespace {

void fail_while_holding(PoisonMutex& mutex) {
  try {
    PoisonMutex::Guard guard(mutex);
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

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
