// Times the costly things of the live monitor on this machine: one performance sample of all
// four metrics from the real /proc and /sys (after the priming sample), one taskbar monitor
// answer (build_monitor_data and its JSON, from a real ledger with stored settings and
// snapshots), and one quota query round trip against a stand-in app server (a shell script
// that prints a recorded answer): locate, start, three requests, answer, group kill and reap.
// Prints the best and median of the rounds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/settings_store.h"
#include "performance/performance_sampler.h"
#include "quota/rate_limit_query.h"
#include "taskbar/monitor_data.h"

namespace {

using namespace zorvane;
using Clock = std::chrono::steady_clock;

void report(const char* what, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  std::printf("%-34s rounds %4zu  best %9.1f us  median %9.1f us\n", what, micros.size(),
              micros.front(), micros[micros.size() / 2]);
}

size_t flag(int argc, char** argv, const char* name, size_t fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::strtoul(argv[i + 1], nullptr, 10);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  size_t samples = flag(argc, argv, "--samples", 2000);
  size_t queries = flag(argc, argv, "--queries", 50);
  size_t answers = flag(argc, argv, "--answers", 2000);

  performance::PerformanceSampler sampler{records::PerformanceMetrics{}};
  sampler.sample();
  std::vector<double> sample_times;
  for (size_t i = 0; i < samples; ++i) {
    auto start = Clock::now();
    performance::PerformanceSnapshot s = sampler.sample();
    sample_times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!s.memory_percent) std::fprintf(stderr, "memory reading failed\n");
  }
  report("performance sample (4 metrics)", sample_times);

  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("zorvane-bench-monitor-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  auto database = db::open_database(dir / db::kLedgerFileName);
  if (!database.ok()) return 1;
  (void)db::store_app_settings(*database, records::AppSettings{});
  for (int minute = 0; minute < 30; ++minute) {
    records::UsageSnapshot snapshot;
    snapshot.source = "app-server";
    snapshot.observed_at =
        "2026-12-16T10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + ":00Z";
    snapshot.primary = records::UsageWindow{"primary", 37.0, 63.0, 300, 1797408181};
    snapshot.secondary = records::UsageWindow{"secondary", 12.0, 88.0, 10080, 1797908181};
    (void)db::record_usage_snapshot(*database, snapshot);
  }
  // The answer as the program gives it (the ledger's rows kept until it changes), and with
  // both rows read afresh, each through a new connection.
  taskbar::MonitorLedger ledger(database->ledger_path);
  const performance::PerformanceSnapshot sample = sampler.sample();
  auto time_answers = [&](const char* what, auto build) {
    std::vector<double> times;
    for (size_t i = 0; i < answers; ++i) {
      auto start = Clock::now();
      Result<taskbar::MonitorData> data = build();
      std::string json;
      if (data.ok()) taskbar::serialize_monitor_data(*data, json);
      times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      if (!data.ok())
        std::fprintf(stderr, "monitor data failed: %s\n", data.error().message.c_str());
    }
    report(what, times);
  };
  time_answers("monitor answer", [&] { return taskbar::build_monitor_data(ledger, true, sample); });
  time_answers("monitor answer, rows read afresh",
               [&] { return taskbar::build_monitor_data(*database, true, sample); });

  {
    std::ofstream answer(dir / "answer");
    answer << "{\"id\":0,\"result\":{}}\n"
              "{\"id\":6,\"result\":{\"rateLimits\":{\"limitId\":\"codex\",\"primary\":"
              "{\"usedPercent\":37,\"windowDurationMins\":300,\"resetsAt\":1797408181},"
              "\"planType\":\"plus\"}}}\n";
    std::ofstream script(dir / "codex");
    script << "#!/bin/sh\nhead -n 3 >/dev/null\ncat \"$(dirname \"$0\")/answer\"\nexec sleep 60\n";
  }
  std::filesystem::permissions(dir / "codex", std::filesystem::perms::owner_all);
  quota::QueryOptions options;
  options.env.codex_cli_path = (dir / "codex").string();
  std::vector<double> query_times;
  for (size_t i = 0; i < queries; ++i) {
    auto start = Clock::now();
    Result<records::UsageSnapshot> r = quota::query_live_rate_limits(options);
    query_times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!r.ok()) std::fprintf(stderr, "query failed: %s\n", r.error().message.c_str());
  }
  report("quota query (stand-in server)", query_times);
  std::filesystem::remove_all(dir);
  return 0;
}
