// Driver subcommands of the live monitor:
//   quota                                   runs the quota query; prints the UsageSnapshot
//   sample-performance --seconds N [--proc DIR] [--sys DIR]
//                                           prints one PerformanceSnapshot a second, N times
//   monitor-data --data DIR [--live]        prints the MonitorData over DIR/ledger.sqlite3
//                                           (--live: the last dashboard got a live quota)
#include <chrono>
#include <string>
#include <thread>

#include "driver/command.h"
#include "driver/ledger.h"
#include "monitor/monitor_data.h"
#include "monitor/performance_sampler.h"
#include "monitor/rate_limit_query.h"

namespace zorvane::monitor {
namespace {

int quota(int, char**) {
  Result<records::UsageSnapshot> snapshot = query_live_rate_limits();
  return driver::answer(snapshot, records::serialize_usage_snapshot);
}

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

int monitor_data(int argc, char** argv) {
  driver::Args args = driver::parse_args(argc, argv, {"live"});
  Result<db::Database> database = driver::open_ledger(args);
  if (!database.ok()) return driver::fail(database.error().message);
  Result<MonitorData> data = build_monitor_data(*database, args.has("live"), {});
  return driver::answer(data, serialize_monitor_data);
}

}  // namespace
}  // namespace zorvane::monitor

ZORVANE_DRIVER_COMMAND("quota", "", zorvane::monitor::quota);
ZORVANE_DRIVER_COMMAND("sample-performance", "--seconds N [--proc DIR] [--sys DIR]",
                       zorvane::monitor::sample_performance_command);
ZORVANE_DRIVER_COMMAND("monitor-data", "--data DIR [--live]", zorvane::monitor::monitor_data);
