// Driver subcommand of the performance sampler:
//   sample-performance --seconds N [--proc DIR] [--sys DIR]
//                                           prints one PerformanceSnapshot a second, N times
#include <chrono>
#include <string>
#include <thread>

#include "driver/command.h"
#include "performance/performance_sampler.h"

namespace zorvane::performance {
namespace {

int sample_performance_command(int argc, char** argv) {
  driver::Args args = driver::parse_args(argc, argv);
  Result<uint32_t> seconds = args.number("seconds", std::nullopt, 1);
  if (!seconds.ok()) return driver::fail(seconds.error().message);
  platform::counters::Roots roots;
  if (auto proc = args.get("proc")) roots.proc = *proc;
  if (auto sys = args.get("sys")) roots.sys = *sys;

  PerformanceSampler sampler(records::PerformanceMetrics{}, roots);
  for (uint32_t i = 0; i < *seconds; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
    std::string out;
    serialize_performance_snapshot(sampler.sample(), out);
    driver::print_line(out);
  }
  return 0;
}

}  // namespace
}  // namespace zorvane::performance

ZORVANE_DRIVER_COMMAND("sample-performance", "--seconds N [--proc DIR] [--sys DIR]",
                       zorvane::performance::sample_performance_command);
