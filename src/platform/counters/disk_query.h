// A counter query for the busy time of the physical disks, from {proc}/diskstats over the
// disks of {sys}/block. It follows the life of a performance-counter query: open, add the
// counter, collect (the first collection only primes it), then read the value of the last
// interval. Each step answers a status: 0, or an errno value.
//
// Physical disks are the entries of {sys}/block that have a `device` entry and are not loop,
// ram, zram, dm or md devices. The value is the idle share of all of them together, in
// percent: 100 − (busy milliseconds of every disk) / (interval × number of disks) × 100.
//
// Thread-compatible: one owner (the sampler thread).
#ifndef ZORVANE_PLATFORM_COUNTERS_DISK_QUERY_H_
#define ZORVANE_PLATFORM_COUNTERS_DISK_QUERY_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/counters/counter_files.h"
#include "platform/counters/roots.h"

namespace zorvane::platform::counters {

class DiskQuery {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  explicit DiskQuery(Roots roots) : roots_(std::move(roots)) {}

  // Checks that {sys}/block can be listed.
  int open();
  // Chooses the physical disks; ENODEV when there is none.
  // REQUIRES: open() succeeded.
  int add_counter();
  // Takes the busy times of the chosen disks at `now`; ENODEV when a chosen disk is gone,
  // the system's errno when {proc}/diskstats cannot be read, EINVAL for a line that is not
  // understood.
  int collect(Instant now);
  // The idle share between the last two collections: status 0 and the value, which is not
  // finite when no time passed or a busy counter fell; EAGAIN before two collections.
  int idle_percent(double* value) const;

 private:
  struct Collection {
    Instant at;
    std::vector<uint64_t> busy_ms;  // same order as disks_
  };

  Roots roots_;
  CounterFiles files_;  // {proc}/diskstats, kept open between collections
  std::vector<std::string> disks_;
  std::optional<Collection> previous_;
  std::optional<Collection> current_;
};

// Whether a {sys}/block entry counts as a physical disk.
bool is_physical_disk(const Roots& roots, const std::string& name);

}  // namespace zorvane::platform::counters

#endif  // ZORVANE_PLATFORM_COUNTERS_DISK_QUERY_H_
