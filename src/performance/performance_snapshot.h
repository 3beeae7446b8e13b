// PerformanceSnapshot: one performance sample (CPU, memory, disk, network) with its errors,
// and its compact JSON form. Plain value type; thread-compatible.
#ifndef ZORVANE_PERFORMANCE_PERFORMANCE_SNAPSHOT_H_
#define ZORVANE_PERFORMANCE_PERFORMANCE_SNAPSHOT_H_

#include <map>
#include <optional>
#include <string>

namespace zorvane::performance {

// The keys of the errors map, also the names of the four switches.
inline constexpr const char* kCpuMetric = "cpu";
inline constexpr const char* kMemoryMetric = "memory";
inline constexpr const char* kDiskMetric = "disk";
inline constexpr const char* kNetworkMetric = "network";

struct PerformanceSnapshot {
  std::optional<std::string> sampled_at;  // RFC 3339 UTC with "+00:00"
  std::optional<double> cpu_percent;
  std::optional<double> memory_percent;
  std::optional<double> disk_percent;
  std::optional<double> upload_bytes_per_second;
  std::optional<double> download_bytes_per_second;
  std::map<std::string, std::string> errors;  // metric name -> error text

  bool operator==(const PerformanceSnapshot&) const = default;
};

// Appends {"sampledAt":..,"cpuPercent":..,"memoryPercent":..,"diskPercent":..,
// "uploadBytesPerSecond":..,"downloadBytesPerSecond":..,"errors":{..}}; absent values as null.
void serialize_performance_snapshot(const PerformanceSnapshot& snapshot, std::string& out);

}  // namespace zorvane::performance

#endif  // ZORVANE_PERFORMANCE_PERFORMANCE_SNAPSHOT_H_
