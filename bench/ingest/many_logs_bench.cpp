// zorvane-bench-ingest-many-logs DRIVER [LOGS [RUNS]]: a Codex home of LOGS small session logs
// (default 100,000, one turn each, in a year of day folders) and one of 10 logs holding as many
// turns, each imported once into its own ledger. Then, in the same run and alternating: a plain
// stat walk of the large tree (every folder listed, every entry stat'ed: the floor), and
// `zorvane-driver import
// --operation incremental` of each home, which finds nothing new; and `zorvane-driver invoke`
// of get_dashboard and list_receipts over each home, commands that import nothing. Prints the
// medians, the import's ratio to the walk against its floor of 2, the import's memory per log
// (the peak RSS of the large home's import less that of the small one's, over the difference in
// logs) against its floor of 1,024 bytes, and each command's CPU time at LOGS logs over its CPU
// time at 10 (floor: 1, the same cost; CPU time, as the machine's load sways wall times of a few
// tens of milliseconds), with the load average before and after.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/common/child_run.h"

namespace {

using zorvane::bench::load_average;
using zorvane::bench::median;
using zorvane::bench::run_child;
using Run = zorvane::bench::ChildRun;

// One log of `turns` turns, as the Codex CLI writes them.
std::string log_text(int log, int turns) {
  const std::string session = "bench-" + std::to_string(log);
  std::string text =
      R"({"timestamp":"2026-03-01T08:00:00.000Z","type":"session_meta","payload":{"id":")" +
      session +
      R"(","cwd":"/home/user/project"}})"
      "\n"
      R"({"timestamp":"2026-03-01T08:00:00.100Z","type":"turn_context","payload":{"model":"gpt-5.4"}})"
      "\n";
  for (int t = 0; t < turns; ++t) {
    const std::string id = session + "-" + std::to_string(t);
    text +=
        R"({"timestamp":"2026-03-01T08:00:01.000Z","type":"event_msg","payload":{"type":"task_started","turn_id":")" +
        id +
        R"("}})"
        "\n"
        R"({"timestamp":"2026-03-01T08:00:02.000Z","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":1000,"cached_input_tokens":200,"output_tokens":100,"reasoning_output_tokens":10,"total_tokens":1100},"total_token_usage":{"input_tokens":)" +
        std::to_string(1000 * (t + 1)) +
        R"(}}}})"
        "\n"
        R"({"timestamp":"2026-03-01T08:00:03.000Z","type":"event_msg","payload":{"type":"task_complete","turn_id":")" +
        id +
        R"("}})"
        "\n";
  }
  return text;
}

// `logs` logs of `turns` turns each in a year of day folders.
void write_home(const std::filesystem::path& home, int logs, int turns) {
  std::filesystem::create_directories(home);
  // A provider other than OpenAI: the dashboard then asks no quota of the Codex CLI.
  std::ofstream(home / "config.toml") << "model_provider = \"local\"\n";
  for (int i = 0; i < logs; ++i) {
    char day[32];
    std::snprintf(day, sizeof day, "2026/%02d/%02d", 1 + (i / 28) % 12, 1 + i % 28);
    const std::filesystem::path folder = home / "sessions" / day;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / ("rollout-" + std::to_string(i) + ".jsonl")) << log_text(i, turns);
  }
}

// The floor: every folder of the tree listed and every entry stat'ed, nothing else.
size_t stat_walk(const std::string& dir) {
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return 0;
  size_t files = 0;
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(handle)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat st;
    const std::string path = dir + "/" + entry->d_name;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      folders.push_back(path);
    } else {
      ++files;
    }
  }
  ::closedir(handle);
  for (const std::string& folder : folders) files += stat_walk(folder);
  return files;
}

double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Home {
  std::filesystem::path codex;
  std::filesystem::path data;
  int logs = 0;
  std::vector<double> import_seconds;
  long import_rss_kb = 0;
  std::vector<double> dashboard_seconds, receipts_seconds;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DRIVER [LOGS [RUNS]]\n", argv[0]);
    return 2;
  }
  const std::string driver = argv[1];
  const int logs = argc > 2 ? std::atoi(argv[2]) : 100'000;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::filesystem::path work = std::filesystem::temp_directory_path() /
                                     ("zorvane-bench-many-logs-" + std::to_string(getpid()));
  Home homes[2] = {{work / "small", work / "small-data", 10},
                   {work / "large", work / "large-data", logs}};
  for (Home& home : homes) {
    // As many receipts in both ledgers, so that only the number of logs differs.
    write_home(home.codex, home.logs, logs / home.logs);
    const Run first = run_child({driver, "import", "--data", home.data.string(), "--codex-home",
                                 home.codex.string(), "--scope", "all", "--operation", "initial"});
    if (first.status != 0) {
      std::fprintf(stderr, "the first import of %d logs failed\n", home.logs);
      return 1;
    }
  }
  const std::string large_sessions = (homes[1].codex / "sessions").string();
  stat_walk(large_sessions);  // warm the caches as the first import did
  const double load_before = load_average();
  std::vector<double> walk_seconds;
  for (int i = 0; i < runs; ++i) {
    size_t found = 0;
    walk_seconds.push_back(seconds_of([&] { found = stat_walk(large_sessions); }));
    if (found != static_cast<size_t>(logs)) {
      std::fprintf(stderr, "the walk found %zu logs\n", found);
      return 1;
    }
    for (Home& home : homes) {
      const Run incremental =
          run_child({driver, "import", "--data", home.data.string(), "--codex-home",
                     home.codex.string(), "--scope", "all", "--operation", "incremental"});
      if (incremental.status != 0) return 1;
      home.import_seconds.push_back(incremental.seconds);
      home.import_rss_kb = std::max(home.import_rss_kb, incremental.max_rss_kb);
      const std::vector<std::string> invoke = {
          driver,         "invoke",           "", "{}", "--data", home.data.string(),
          "--codex-home", home.codex.string()};
      std::vector<std::string> dashboard = invoke, receipts = invoke;
      dashboard[2] = "get_dashboard";
      receipts[2] = "list_receipts";
      receipts[3] = R"({"query":{"page":1,"pageSize":20}})";
      const Run d = run_child(dashboard), r = run_child(receipts);
      if (d.status != 0 || r.status != 0) {
        std::fprintf(stderr, "a command failed\n");
        return 1;
      }
      home.dashboard_seconds.push_back(d.cpu_seconds);
      home.receipts_seconds.push_back(r.cpu_seconds);
    }
  }
  std::filesystem::remove_all(work);

  const double walk = median(walk_seconds);
  const double import = median(homes[1].import_seconds);
  const double bytes_per_log =
      (homes[1].import_rss_kb - homes[0].import_rss_kb) * 1024.0 / (homes[1].logs - homes[0].logs);
  std::printf(
      "{\"logs\":%d,\"runs\":%d,\"statWalkSeconds\":%.3f,\"nothingNewImportSeconds\":%.3f,"
      "\"ratioToStatWalk\":%.2f,\"ratioFloor\":2,"
      "\"importPeakRssMiB\":[%.1f,%.1f],\"importBytesPerLog\":%.0f,\"bytesPerLogFloor\":1024,"
      "\"getDashboardCpuSeconds\":[%.3f,%.3f],\"listReceiptsCpuSeconds\":[%.3f,%.3f],"
      "\"commandRatios\":[%.2f,%.2f],\"commandRatioFloor\":1,\"loadAverage\":[%.1f,%.1f]}\n",
      logs, runs, walk, import, import / walk, homes[0].import_rss_kb / 1024.0,
      homes[1].import_rss_kb / 1024.0, bytes_per_log, median(homes[0].dashboard_seconds),
      median(homes[1].dashboard_seconds), median(homes[0].receipts_seconds),
      median(homes[1].receipts_seconds),
      median(homes[1].dashboard_seconds) / median(homes[0].dashboard_seconds),
      median(homes[1].receipts_seconds) / median(homes[0].receipts_seconds), load_before,
      load_average());
  return 0;
}
