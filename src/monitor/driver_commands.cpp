// Driver subcommands of the live monitor:
//   quota                                   runs the quota query; prints the UsageSnapshot
//   sample-performance --seconds N [--proc DIR] [--sys DIR]
//                                           prints one PerformanceSnapshot a second, N times
//   monitor-data --data DIR [--live]        prints the MonitorData over DIR/ledger.sqlite3
//                                           (--live: the last dashboard got a live quota)
#include <charconv>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "db/database.h"
#include "driver/command.h"
#include "monitor/monitor_data.h"
#include "monitor/performance_sampler.h"
#include "monitor/rate_limit_query.h"
#include "util/text.h"

namespace zorvane::monitor {
namespace {

int quota(int, char**) {
  Result<records::UsageSnapshot> snapshot = query_live_rate_limits();
  return driver::answer(snapshot, records::serialize_usage_snapshot);
}

int sample_performance_command(int argc, char** argv) {
  driver::Args args = driver::parse_args(argc, argv);
  std::optional<std::string> text = args.get("seconds");
  uint32_t seconds = 0;
  if (!text) return driver::fail("--seconds N is required");
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), seconds);
  if (ec != std::errc() || end != text->data() + text->size() || seconds == 0) {
    return driver::fail(text::format("invalid --seconds {}: expected 1 to 4294967295", {*text}));
  }
  platform::counters::Roots roots;
  if (auto proc = args.get("proc")) roots.proc = *proc;
  if (auto sys = args.get("sys")) roots.sys = *sys;

  PerformanceSampler sampler(records::PerformanceMetrics{}, roots);
  for (uint32_t i = 0; i < seconds; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
    std::string out;
    serialize_performance_snapshot(sampler.sample(), out);
    driver::print_line(out);
  }
  return 0;
}

int monitor_data(int argc, char** argv) {
  driver::Args args = driver::parse_args(argc, argv, {"live"});
  std::optional<std::string> dir = args.get("data");
  if (!dir) return driver::fail("--data DIR is required");
  std::error_code ec;
  std::filesystem::path ledger = std::filesystem::absolute(*dir, ec) / db::kLedgerFileName;
  if (ec) return driver::fail(ec.message());
  Result<db::Database> database = db::open_database(ledger);
  if (!database.ok()) return driver::fail(database.error().message);
  Result<MonitorData> data = build_monitor_data(*database, args.has("live"), {});
  return driver::answer(data, serialize_monitor_data);
}

}  // namespace
}  // namespace zorvane::monitor

ZORVANE_DRIVER_COMMAND("quota", "quota", zorvane::monitor::quota);
ZORVANE_DRIVER_COMMAND("sample-performance",
                       "sample-performance --seconds N [--proc DIR] [--sys DIR]",
                       zorvane::monitor::sample_performance_command);
ZORVANE_DRIVER_COMMAND("monitor-data", "monitor-data --data DIR [--live]",
                       zorvane::monitor::monitor_data);
