// The performance sampler: CPU, memory, disk and network load measured from the system
// counters (platform/counters) once a second, and the sampler thread that publishes each
// sample into the shared PerformanceMonitorState.
//
// A PerformanceSampler keeps what one measurement needs of the previous one (CPU times, the
// network baseline, the disk counter query); it belongs to the sampler thread alone
// (thread-compatible, one owner). Failures of a metric go into the sample's errors map under
// the metric's name; nothing fails out of a sample.
#ifndef ZORVANE_PERFORMANCE_PERFORMANCE_SAMPLER_H_
#define ZORVANE_PERFORMANCE_PERFORMANCE_SAMPLER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "performance/performance_snapshot.h"
#include "performance/performance_state.h"
#include "platform/counters/counter_files.h"
#include "platform/counters/disk_query.h"
#include "platform/counters/interface_table.h"
#include "platform/counters/roots.h"
#include "records/settings.h"
#include "util/rfc3339.h"

namespace zorvane::performance {

// One counted network interface: its identity and its two byte counters.
struct AdapterCounters {
  uint64_t luid = 0;  // the interface index
  uint64_t received_octets = 0;
  uint64_t sent_octets = 0;

  bool operator==(const AdapterCounters&) const = default;
};

// The rows that count for the network rates, in table order: hardware interfaces that are up,
// of Ethernet type (Wi-Fi included) and not tunnels.
std::vector<AdapterCounters> select_physical_adapters(
    const std::vector<platform::counters::InterfaceRow>& rows);

// The clocks a sampler reads; tests replace them.
struct SamplerClock {
  std::function<MonotonicInstant()> monotonic = [] { return std::chrono::steady_clock::now(); };
  std::function<rfc3339::Nanos()> utc = [] { return rfc3339::now(); };
};

class PerformanceSampler {
 public:
  explicit PerformanceSampler(records::PerformanceMetrics switches,
                              platform::counters::Roots roots = {}, SamplerClock clock = {});
  PerformanceSampler(const PerformanceSampler&) = delete;
  PerformanceSampler& operator=(const PerformanceSampler&) = delete;

  // One sample of the switched-on metrics, in the order CPU, memory, disk, network; a metric
  // that is off stays absent and its state untouched. `sampledAt` is set last.
  PerformanceSnapshot sample();

  const records::PerformanceMetrics& switches() const { return switches_; }

 private:
  struct CpuReading {
    uint64_t idle = 0;
    uint64_t kernel = 0;
    uint64_t user = 0;
  };
  struct NetworkBaseline {
    MonotonicInstant at;
    std::vector<AdapterCounters> adapters;
  };

  void sample_cpu(PerformanceSnapshot& out);
  void sample_memory(PerformanceSnapshot& out);
  void sample_disk(PerformanceSnapshot& out);
  void sample_network(PerformanceSnapshot& out);

  records::PerformanceMetrics switches_;
  platform::counters::Roots roots_;
  SamplerClock clock_;
  platform::counters::CounterFiles files_;  // kept open from one sample to the next
  std::optional<CpuReading> cpu_previous_;
  std::optional<NetworkBaseline> network_baseline_;
  // Between samples the disk query is closed (none: the next sample opens one, which only
  // primes) or has collected at least once (the next collection gives a value).
  std::optional<platform::counters::DiskQuery> disk_query_;
};

// The body of the sampler thread, one pass at a time: read the generation and switches,
// rebuild the sampler when the generation changed, sample without the lock, and publish only
// when the generation is still the same. Owned by the sampler thread.
class PerformanceSamplerLoop {
 public:
  explicit PerformanceSamplerLoop(std::shared_ptr<PerformanceMonitorState> state,
                                  platform::counters::Roots roots = {}, SamplerClock clock = {});

  // One pass without the sleep. Answers whether a sample was published.
  bool run_once();

 private:
  std::shared_ptr<PerformanceMonitorState> state_;
  platform::counters::Roots roots_;
  SamplerClock clock_;
  // The largest value, so that the first pass always counts as a new generation.
  uint64_t generation_ = UINT64_MAX;
  std::unique_ptr<PerformanceSampler> sampler_;
};

// The sampler thread: passes of PerformanceSamplerLoop, each followed by one second of sleep
// (also a pass without a sampler). Never returns.
[[noreturn]] void run_performance_sampler(std::shared_ptr<PerformanceMonitorState> state);

}  // namespace zorvane::performance

#endif  // ZORVANE_PERFORMANCE_PERFORMANCE_SAMPLER_H_
