// The machine's accumulated processor times from /proc/stat, in the split the sampler uses:
// idle, kernel and user, where kernel time includes the idle time (so busy = kernel + user −
// idle). Thread-safe.
#ifndef ZORVANE_PLATFORM_COUNTERS_CPU_TIMES_H_
#define ZORVANE_PLATFORM_COUNTERS_CPU_TIMES_H_

#include <cstdint>

#include "platform/counters/counter_files.h"
#include "platform/counters/roots.h"
#include "util/result.h"

namespace zorvane::platform::counters {

// All processors together, in 100-nanosecond units since boot.
struct CpuTimes {
  uint64_t idle = 0;    // idle + iowait
  uint64_t kernel = 0;  // system + irq + softirq + steal + idle + iowait
  uint64_t user = 0;    // user + nice (guest time is already inside user)
};

// Reads the "cpu" line of {proc}/stat. Error: the system's text, or the unrecognised-layout
// text when the line is missing or holds fewer than four numbers. `files`, when not null, keeps
// the file open for the next read.
Result<CpuTimes> read_cpu_times(const Roots& roots, CounterFiles* files = nullptr);

}  // namespace zorvane::platform::counters

#endif  // ZORVANE_PLATFORM_COUNTERS_CPU_TIMES_H_
