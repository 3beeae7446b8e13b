// Physical memory size and availability from /proc/meminfo. Thread-safe.
#ifndef ZORVANE_PLATFORM_COUNTERS_MEMORY_STATUS_H_
#define ZORVANE_PLATFORM_COUNTERS_MEMORY_STATUS_H_

#include <cstdint>

#include "platform/counters/counter_files.h"
#include "platform/counters/roots.h"
#include "util/result.h"

namespace zorvane::platform::counters {

struct MemoryStatus {
  uint64_t total_bytes = 0;      // MemTotal
  uint64_t available_bytes = 0;  // MemAvailable
};

// Reads MemTotal and MemAvailable (kB) of {proc}/meminfo as they stand; checking that they
// make sense is the caller's. Error: the system's text, or the unrecognised-layout text when
// either line is missing. `files`, when not null, keeps the file open for the next read.
Result<MemoryStatus> read_memory_status(const Roots& roots, CounterFiles* files = nullptr);

}  // namespace zorvane::platform::counters

#endif  // ZORVANE_PLATFORM_COUNTERS_MEMORY_STATUS_H_
