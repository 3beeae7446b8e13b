/*
 * Turns raw system counters into load percentages and byte rates. Each metric keeps the reading
 * from the previous sample and reports a value only from the difference between two good readings.
 * After a failure the metric's state is reset, so it needs fresh readings before it reports again.
 * PerformanceSamplerLoop rebuilds the sampler whenever the shared generation changes and publishes
 * a sample only if the generation did not change while it was being taken.
 */
#include "performance/performance_sampler.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "platform/counters/cpu_times.h"
#include "platform/counters/memory_status.h"

namespace zorvane::performance {
namespace {

namespace counters = platform::counters;

constexpr const char* kMemoryInvalid = "物理内存读数无效";
constexpr const char* kNoInterfaceTable = "网卡表为空";
constexpr const char* kDiskReadingInvalid = "磁盘读数无效";

// The status prints as unsigned, so a negative status such as -1 shows as 4294967295 when unsigned
// is 32 bits.
std::string disk_status_text(const char* pattern_head, int status) {
  return std::string(pattern_head) + " (" + std::to_string(static_cast<unsigned>(status)) + ")";
}

}  // namespace

std::vector<AdapterCounters> select_physical_adapters(
    const std::vector<counters::InterfaceRow>& rows) {
  std::vector<AdapterCounters> selected;
  selected.reserve(4);
  for (const counters::InterfaceRow& row : rows) {
    // Keeps only rows that pass all four tests, in table order; the interface index becomes the
    // luid.
    if (row.hardware && row.oper_up && row.type == counters::kArphrdEther && !row.tunnel) {
      selected.push_back({row.index, row.received_bytes, row.sent_bytes});
    }
  }
  return selected;
}

PerformanceSampler::PerformanceSampler(records::PerformanceMetrics switches, counters::Roots roots,
                                       SamplerClock clock)
    : switches_(switches), roots_(std::move(roots)), clock_(std::move(clock)) {}

PerformanceSnapshot PerformanceSampler::sample() {
  PerformanceSnapshot out;
  if (switches_.cpu) sample_cpu(out);
  if (switches_.memory) sample_memory(out);
  if (switches_.disk) sample_disk(out);
  if (switches_.network) sample_network(out);
  out.sampled_at = rfc3339::format_utc_offset(clock_.utc());
  // Runs after every enabled metric has read its files; sampled_at is taken after all the
  // measurements.
  files_.close_unread();
  return out;
}

void PerformanceSampler::sample_cpu(PerformanceSnapshot& out) {
  Result<counters::CpuTimes> times = counters::read_cpu_times(roots_, &files_);
  if (!times.ok()) {
    // Dropping the previous reading means the next success only sets a new baseline.
    cpu_previous_.reset();
    out.errors[kCpuMetric] = times.error().message;
    return;
  }
  CpuReading now{times->idle, times->kernel, times->user};
  // Any counter that went backwards skips the value but still becomes the new baseline.
  if (cpu_previous_ && now.idle >= cpu_previous_->idle && now.kernel >= cpu_previous_->kernel &&
      now.user >= cpu_previous_->user) {
    uint64_t total = (now.kernel - cpu_previous_->kernel) + (now.user - cpu_previous_->user);
    uint64_t idle = now.idle - cpu_previous_->idle;
    if (total != 0 && total >= idle) {
      // Previous idle 1000, kernel 1500, user 500 and now 1300, 1900, 600 give a total of 500 and
      // idle of 300, so the result is 40%.
      out.cpu_percent = static_cast<double>(total - idle) * 100.0 / static_cast<double>(total);
    }
  }
  cpu_previous_ = now;
}

void PerformanceSampler::sample_memory(PerformanceSnapshot& out) {
  Result<counters::MemoryStatus> memory = counters::read_memory_status(roots_, &files_);
  if (!memory.ok()) {
    out.errors[kMemoryMetric] = memory.error().message;
    return;
  }
  // With total 8000 and available 2000, memory_percent is 75.
  if (memory->total_bytes == 0 || memory->available_bytes > memory->total_bytes) {
    out.errors[kMemoryMetric] = kMemoryInvalid;
    return;
  }
  out.memory_percent = static_cast<double>(memory->total_bytes - memory->available_bytes) * 100.0 /
                       static_cast<double>(memory->total_bytes);
}

void PerformanceSampler::sample_disk(PerformanceSnapshot& out) {
  bool opened = false;
  // A failed open or add_counter stores nothing, so the next sample tries again from scratch.
  if (!disk_query_) {
    counters::DiskQuery query(roots_);
    if (int status = query.open(); status != 0) {
      out.errors[kDiskMetric] = disk_status_text("磁盘计数器初始化失败", status);
      return;
    }
    if (int status = query.add_counter(); status != 0) {
      out.errors[kDiskMetric] = disk_status_text("磁盘计数器不可用", status);
      return;
    }
    disk_query_.emplace(std::move(query));
    opened = true;
  }
  if (int status = disk_query_->collect(clock_.monotonic()); status != 0) {
    out.errors[kDiskMetric] = disk_status_text("磁盘采样失败", status);
    // Dropping the query makes the next sample reopen it, and that sample only primes.
    disk_query_.reset();
    return;
  }
  // The first collection of a new query only primes it.
  if (opened) return;
  double idle = 0;
  if (int status = disk_query_->idle_percent(&idle); status != 0) {
    out.errors[kDiskMetric] = std::string(kDiskReadingInvalid) + " (" +
                              std::to_string(static_cast<unsigned>(status)) + "/0)";
    disk_query_.reset();
    return;
  }
  if (!std::isfinite(idle)) {
    out.errors[kDiskMetric] = kDiskReadingInvalid;
    disk_query_.reset();
    return;
  }
  // A reported idle of 105 would give -5, which the clamp raises to 0.
  out.disk_percent = std::clamp(100.0 - idle, 0.0, 100.0);
}

void PerformanceSampler::sample_network(PerformanceSnapshot& out) {
  auto table = counters::read_interface_table(roots_, &files_);
  // A table that was read but has no value reports the empty-table text; either failure clears the
  // baseline.
  if (!table.ok() || !table->has_value()) {
    out.errors[kNetworkMetric] = table.ok() ? kNoInterfaceTable : table.error().message;
    network_baseline_.reset();
    return;
  }
  std::vector<AdapterCounters> adapters = select_physical_adapters(**table);
  MonotonicInstant now = clock_.monotonic();

  if (network_baseline_) {
    double elapsed = 0;
    // When the clock has not advanced, no rate is given, but the baseline is still replaced below.
    if (now > network_baseline_->at) {
      elapsed = std::chrono::duration<double>(now - network_baseline_->at).count();
    }
    if (elapsed > 0) {
      // No qualifying interfaces means the rates are 0 rather than absent.
      if (adapters.empty()) {
        out.download_bytes_per_second = 0.0;
        out.upload_bytes_per_second = 0.0;
      } else {
        double received = 0;
        double sent = 0;
        bool counted = false;
        for (const AdapterCounters& current : adapters) {
          auto previous =
              std::find_if(network_baseline_->adapters.begin(), network_baseline_->adapters.end(),
                           [&](const AdapterCounters& a) { return a.luid == current.luid; });
          // Interfaces that appeared since the baseline contribute only from the next sample.
          if (previous == network_baseline_->adapters.end()) continue;
          // Counters that fell were reset: this interface counts again from the new baseline.
          if (current.received_octets < previous->received_octets ||
              current.sent_octets < previous->sent_octets) {
            continue;
          }
          received += static_cast<double>(current.received_octets - previous->received_octets);
          sent += static_cast<double>(current.sent_octets - previous->sent_octets);
          counted = true;
        }
        if (counted) {
          // 1,000,000 received bytes rising to 1,500,000 over 2 s gives 250,000 bytes per second.
          out.download_bytes_per_second = received / elapsed;
          out.upload_bytes_per_second = sent / elapsed;
        }
      }
    }
  }
  network_baseline_ = NetworkBaseline{now, std::move(adapters)};
}

PerformanceSamplerLoop::PerformanceSamplerLoop(std::shared_ptr<PerformanceMonitorState> state,
                                               counters::Roots roots, SamplerClock clock)
    : state_(std::move(state)), roots_(std::move(roots)), clock_(std::move(clock)) {}

bool PerformanceSamplerLoop::run_once() {
  uint64_t generation = 0;
  std::optional<records::PerformanceMetrics> metrics;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    generation = state_->generation;
    metrics = state_->metrics;
  }
  // Both values are read under one lock. Cleared metrics leave no sampler, so the pass publishes
  // nothing until the generation changes again.
  if (generation != generation_) {
    sampler_.reset();
    generation_ = generation;
    if (metrics) sampler_ = std::make_unique<PerformanceSampler>(*metrics, roots_, clock_);
  }
  if (!sampler_) return false;

  // Sampling runs without the lock, so readers of the state are not held up by file or counter
  // reads.
  PerformanceSnapshot sample = sampler_->sample();

  std::lock_guard<std::mutex> lock(state_->mu);
  // A sample taken with switches that have changed meanwhile is never published.
  if (state_->generation != generation_) return false;
  state_->sample = std::move(sample);
  // Records when the sample was published, not when it was taken.
  state_->sample_instant = clock_.monotonic();
  return true;
}

// A pass that publishes nothing is still followed by the full second of sleep.
void run_performance_sampler(std::shared_ptr<PerformanceMonitorState> state) {
  PerformanceSamplerLoop loop(std::move(state));
  for (;;) {
    loop.run_once();
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

}  // namespace zorvane::performance
