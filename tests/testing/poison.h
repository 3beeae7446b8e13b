// Poisons a PoisonMutex the way a failing holder does: an exception unwinds through its guard.
#ifndef ZORVANE_TESTS_TESTING_POISON_H_
#define ZORVANE_TESTS_TESTING_POISON_H_

#include <stdexcept>

#include "util/poison_mutex.h"

namespace zorvane::testing {

inline void fail_while_holding(PoisonMutex& mutex) {
  try {
    PoisonMutex::Guard guard(mutex);
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_TESTING_POISON_H_
