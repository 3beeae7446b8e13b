/*
 * Turns saved settings into the sampler's switches and keeps the shared state in step with them,
 * always under the state's mutex. A change of switches starts a new generation with no sample, and
 * readers get the sample only while it is fresh.
 */
#include "performance/performance_state.h"

namespace zorvane::performance {

std::optional<records::PerformanceMetrics> wanted_performance_metrics(
    const records::AppSettings& settings) {
  if (!settings.taskbar_monitor_enabled || !settings.performance_monitor_enabled) {
    return std::nullopt;
  }
  const records::PerformanceMetrics& m = settings.performance_metrics;
  // All four switches off counts the same as a master switch off, so both give none and compare
  // equal in apply_performance_metrics.
  if (!m.cpu && !m.memory && !m.disk && !m.network) return std::nullopt;
  return m;
}

void apply_performance_metrics(PerformanceMonitorState& state,
                               const records::AppSettings& settings) {
  // Worked out before taking the lock, so the lock is held only for the compare and update.
  std::optional<records::PerformanceMetrics> wanted = wanted_performance_metrics(settings);
  std::lock_guard<std::mutex> lock(state.mu);
  if (state.metrics == wanted) return;
  state.metrics = wanted;
  ++state.generation;
  // Clearing the instant as well makes queries answer empty until the sampler publishes under the
  // new switches.
  state.sample = PerformanceSnapshot{};
  state.sample_instant.reset();
}

PerformanceSnapshot recent_performance_sample(PerformanceMonitorState& state,
                                              MonotonicInstant now) {
  std::lock_guard<std::mutex> lock(state.mu);
  if (!state.sample_instant) return PerformanceSnapshot{};
  // A sample stamped after `now` (the caller read the clock before the lock) is fresh.
  if (now > *state.sample_instant &&
      std::chrono::duration_cast<std::chrono::seconds>(now - *state.sample_instant).count() > 2) {
    return PerformanceSnapshot{};
  }
  return state.sample;
}

}  // namespace zorvane::performance
