/*
 * Finds the all-processor "cpu " line of {proc}/stat, parses up to eight tick counts from it and
 * folds them into the idle, kernel and user totals of CpuTimes, each scaled from clock ticks to
 * 100-nanosecond units.
 */
#include "platform/counters/cpu_times.h"

#include <unistd.h>

#include <array>
#include <string>

#include "platform/counters/counter_file_internal.h"

namespace zorvane::platform::counters {
namespace {

// Clock ticks (USER_HZ) to 100-nanosecond units.
uint64_t ticks_to_100ns(uint64_t ticks) {
  // The rate is asked for once, on first use, and 100 ticks a second is assumed when sysconf gives
  // none. At 100 Hz one tick is 100000 units, so 5 ticks become 500000.
  static const uint64_t per_second = [] {
    long hz = sysconf(_SC_CLK_TCK);
    return hz > 0 ? static_cast<uint64_t>(hz) : uint64_t{100};
  }();
  return ticks * (10'000'000 / per_second);
}

}  // namespace

Result<CpuTimes> read_cpu_times(const Roots& roots, CounterFiles* files) {
  std::filesystem::path path = roots.proc / "stat";
  ZV_ASSIGN_OR_RETURN(std::string text, read_counter_file(path, nullptr, files));
  std::string_view rest = text;
  std::string_view line;
  while (next_line(rest, line)) {
    // The trailing space passes over the per-processor lines such as "cpu0".
    if (!line.starts_with("cpu ")) continue;
    std::string_view fields = line.substr(4);
    // user nice system idle iowait irq softirq steal (later fields: guest time, inside user)
    std::array<uint64_t, 8> v{};
    size_t count = 0;
    for (std::string_view word = next_word(fields); count < v.size() && !word.empty();
         word = next_word(fields)) {
      std::optional<uint64_t> n = parse_u64(word);
      if (!n) return unrecognised_layout(path);
      v[count++] = *n;
    }
    // Missing later fields stay zero, so "cpu 10 2 30 400" gives idle 400, kernel 430 and user 12.
    if (count < 4) return unrecognised_layout(path);
    uint64_t idle = v[3] + v[4];
    CpuTimes times;
    times.idle = ticks_to_100ns(idle);
    times.kernel = ticks_to_100ns(v[2] + v[5] + v[6] + v[7] + idle);
    times.user = ticks_to_100ns(v[0] + v[1]);
    return times;
  }
  return unrecognised_layout(path);
}

}  // namespace zorvane::platform::counters
