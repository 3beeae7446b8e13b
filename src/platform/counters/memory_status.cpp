/*
 * Scans {proc}/meminfo for the MemTotal and MemAvailable lines and answers both in bytes. Other
 * keys are passed over, and a key seen twice keeps its last value.
 */
#include "platform/counters/memory_status.h"

#include <optional>
#include <string>

#include "platform/counters/counter_file_internal.h"

namespace zorvane::platform::counters {

Result<MemoryStatus> read_memory_status(const Roots& roots, CounterFiles* files) {
  std::filesystem::path path = roots.proc / "meminfo";
  ZV_ASSIGN_OR_RETURN(std::string text, read_counter_file(path, nullptr, files));
  std::optional<uint64_t> total;
  std::optional<uint64_t> available;
  std::string_view rest = text;
  std::string_view line;
  while (next_line(rest, line)) {
    std::string_view key = next_word(line);
    std::string_view number = next_word(line);
    // Lines of fewer than two words are skipped before the key is looked at.
    if (number.empty()) continue;
    std::string_view unit = next_word(line);
    std::optional<uint64_t>* slot = key == "MemTotal:"       ? &total
                                    : key == "MemAvailable:" ? &available
                                                             : nullptr;
    if (slot == nullptr) continue;
    std::optional<uint64_t> n = parse_u64(number);
    if (!n || (unit != "kB" && !unit.empty())) return unrecognised_layout(path);
    *slot = unit.empty() ? *n : *n * 1024;
  }
  if (!total || !available) return unrecognised_layout(path);
  return MemoryStatus{*total, *available};
}

}  // namespace zorvane::platform::counters
