/*
 * Writes one PerformanceSnapshot as a compact JSON object through json::Writer, with the six
 * measured fields in a fixed order and the errors map nested last.
 */
#include "performance/performance_snapshot.h"

#include "util/json_write.h"

namespace zorvane::performance {

void serialize_performance_snapshot(const PerformanceSnapshot& snapshot, std::string& out) {
  json::Writer w(out);
  w.begin_object();
  w.field("sampledAt", snapshot.sampled_at);
  w.field("cpuPercent", snapshot.cpu_percent);
  w.field("memoryPercent", snapshot.memory_percent);
  w.field("diskPercent", snapshot.disk_percent);
  w.field("uploadBytesPerSecond", snapshot.upload_bytes_per_second);
  w.field("downloadBytesPerSecond", snapshot.download_bytes_per_second);
  w.key("errors").begin_object();
  // A std::map is walked in key order, so error keys come out sorted ("cpu", "disk", "memory",
  // "network") whatever order they were added in.
  for (const auto& [metric, text] : snapshot.errors) w.field(metric, text);
  w.end_object();
  w.end_object();
}

}  // namespace zorvane::performance
