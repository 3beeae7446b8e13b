// PerformanceMonitorState: the latest performance sample and the sampler's configuration,
// shared by the sampler thread, the settings save and the monitor-data query; and the two
// operations on it from outside the sampler (apply the settings, copy a recent sample).
//
// Thread-safe: every field is guarded by `mu`; hold it only briefly, never while measuring.
#ifndef ZORVANE_PERFORMANCE_PERFORMANCE_STATE_H_
#define ZORVANE_PERFORMANCE_PERFORMANCE_STATE_H_

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "performance/performance_snapshot.h"
#include "records/settings.h"

namespace zorvane::performance {

using MonotonicInstant = std::chrono::steady_clock::time_point;

struct PerformanceMonitorState {
  std::mutex mu;
  PerformanceSnapshot sample;                          // guarded by mu
  std::optional<MonotonicInstant> sample_instant;      // guarded by mu; when `sample` was published
  uint64_t generation = 0;                             // guarded by mu; counts changes of `metrics`
  std::optional<records::PerformanceMetrics> metrics;  // guarded by mu; none: sampling off
};

// The switches to sample with: the four of `performanceMetrics` when both
// `taskbarMonitorEnabled` and `performanceMonitorEnabled` are on and not all four are off;
// otherwise none.
std::optional<records::PerformanceMetrics> wanted_performance_metrics(
    const records::AppSettings& settings);

// Brings the state in line with the settings. Only a change of the switches bumps the
// generation and drops the sample and its time; equal switches leave everything as it is.
void apply_performance_metrics(PerformanceMonitorState& state,
                               const records::AppSettings& settings);

// A copy of the sample when it was published less than 3 whole seconds before `now` (2.9 s
// passes, 3.0 s does not); otherwise the empty snapshot.
PerformanceSnapshot recent_performance_sample(PerformanceMonitorState& state, MonotonicInstant now);

}  // namespace zorvane::performance

#endif  // ZORVANE_PERFORMANCE_PERFORMANCE_STATE_H_
