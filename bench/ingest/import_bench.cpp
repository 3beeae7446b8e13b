// zorvane-bench-ingest-import DRIVER CODEX_HOME [RUNS [STORE_FLOOR]]: times `cat` of every session
// log and a plain read loop over them (one reused 128 KiB buffer, the floor) against
// `zorvane-driver import --scope all --operation initial` into a fresh ledger, in the same run, and
// reports wall times, their ratios, the import's CPU time (every thread) and peak RSS, and the load
// average before and after. Runs alternate (cat, read loop, import, ...) after one warm-up cat;
// medians are reported, and the minimums of the read loop and the import. With STORE_FLOOR (the
// zorvane-bench-ingest-store-floor program), each import's ledger is also copied by a bare
// SQLite bulk copy into a new ledger of the same schema, and the import is compared with that
// copy too.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/child_run.h"

namespace {

using zorvane::bench::load_average;
using zorvane::bench::median;
using zorvane::bench::run_child;
using Run = zorvane::bench::ChildRun;

// The floor: every log read once through one reused 128 KiB buffer, as a plain loop does.
double read_loop_seconds(const std::vector<std::string>& files) {
  static char buffer[128 << 10];
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& file : files) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DRIVER CODEX_HOME [RUNS [STORE_FLOOR]]\n", argv[0]);
    return 2;
  }
  const std::string driver = argv[1];
  const std::filesystem::path home = argv[2];
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::string store_floor = argc > 4 ? argv[4] : "";

  std::vector<std::string> cat{"/bin/cat"};
  uint64_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home / "sessions")) {
    if (entry.is_regular_file() && entry.path().extension() == ".jsonl") {
      cat.push_back(entry.path().string());
      bytes += entry.file_size();
    }
  }
  std::sort(cat.begin() + 1, cat.end());
  run_child(cat, "/dev/null");  // warm the page cache

  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("zorvane-bench-import-" + std::to_string(getpid()));
  const std::vector<std::string> files(cat.begin() + 1, cat.end());
  std::vector<double> cat_times, read_times, import_times, import_cpu, floor_times;
  const double load_before = load_average();
  long peak_rss = 0;
  unsigned long long imported_turns = 0;
  for (int i = 0; i < runs; ++i) {
    cat_times.push_back(run_child(cat, "/dev/null").seconds);
    read_times.push_back(read_loop_seconds(files));
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    Run imported = run_child({driver, "import", "--data", scratch.string(), "--codex-home",
                              home.string(), "--scope", "all", "--operation", "initial"},
                             (scratch.string() + ".events").c_str());
    if (imported.status != 0) {
      std::fprintf(stderr, "import failed with status %d\n", imported.status);
      return 1;
    }
    import_times.push_back(imported.seconds);
    import_cpu.push_back(imported.cpu_seconds);
    std::ifstream events(scratch.string() + ".events");
    std::stringstream text;
    text << events.rdbuf();
    const std::string all = text.str();
    const size_t done = all.rfind("\"status\":\"complete\"");
    const size_t turns = all.find("\"importedTurns\":", done);
    if (done == std::string::npos || turns == std::string::npos) {
      std::fprintf(stderr, "the import did not complete\n");
      return 1;
    }
    imported_turns = std::strtoull(all.c_str() + turns + 16, nullptr, 10);
    peak_rss = std::max(peak_rss, imported.max_rss_kb);
    if (!store_floor.empty()) {
      const std::string out = scratch.string() + ".floor";
      Run copied = run_child({store_floor, (scratch / "ledger.sqlite3").string()}, out.c_str());
      std::ifstream floor_out(out);
      std::stringstream floor_text;
      floor_text << floor_out.rdbuf();
      const std::string line = floor_text.str();
      const size_t at = line.find("\"copySeconds\":");
      if (copied.status != 0 || at == std::string::npos) {
        std::fprintf(stderr, "the store floor failed\n");
        return 1;
      }
      floor_times.push_back(std::strtod(line.c_str() + at + 14, nullptr));
      std::filesystem::remove(out);
    }
  }
  std::filesystem::remove_all(scratch);
  std::filesystem::remove(scratch.string() + ".events");
  const double c = median(cat_times), r = median(read_times), m = median(import_times);
  const double r_min = *std::min_element(read_times.begin(), read_times.end());
  const double m_min = *std::min_element(import_times.begin(), import_times.end());
  std::printf(
      "{\"files\":%zu,\"bytes\":%llu,\"runs\":%d,\"catSeconds\":%.3f,\"readLoopSeconds\":%.3f,"
      "\"readLoopMinSeconds\":%.3f,\"importSeconds\":%.3f,\"importMinSeconds\":%.3f,"
      "\"importCpuSeconds\":%.3f,\"ratio\":%.2f,\"ratioToReadLoop\":%.2f,"
      "\"ratioToReadLoopOfMins\":%.2f,\"importPeakRssMiB\":%.1f,\"importedTurns\":%llu,"
      "\"loadAverage\":[%.1f,%.1f]",
      cat.size() - 1, static_cast<unsigned long long>(bytes), runs, c, r, r_min, m, m_min,
      median(import_cpu), m / c, m / r, m_min / r_min, peak_rss / 1024.0, imported_turns,
      load_before, load_average());
  if (!floor_times.empty()) {
    const double f = median(floor_times);
    const double f_min = *std::min_element(floor_times.begin(), floor_times.end());
    std::printf(
        ",\"storeFloorSeconds\":%.3f,\"storeFloorMinSeconds\":%.3f,"
        "\"ratioToStoreFloor\":%.2f,\"ratioToStoreFloorOfMins\":%.2f",
        f, f_min, m / f, m_min / f_min);
  }
  std::printf("}\n");
  return 0;
}
