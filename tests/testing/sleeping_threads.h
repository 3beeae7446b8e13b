// Knowing, from outside, that work started on other threads has reached a wait: the process's
// threads as the kernel reports them (/proc/self/task). For a test that must act only once
// another thread waits, where the code under test offers no event that says so.
#ifndef ZORVANE_TESTS_TESTING_SLEEPING_THREADS_H_
#define ZORVANE_TESTS_TESTING_SLEEPING_THREADS_H_

#include <chrono>

namespace zorvane::testing {

// Waits until every thread of this process but the caller sleeps, none in a timed sleep, and
// none of them ran between two looks 10 ms apart: then none can wake another, and whatever
// they were doing has reached a wait that only the caller (or a time-out) can end. False after
// `limit`. Thread-safe.
bool wait_until_other_threads_sleep(std::chrono::milliseconds limit);

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_TESTING_SLEEPING_THREADS_H_
