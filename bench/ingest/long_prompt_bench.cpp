// zorvane-bench-ingest-long-prompt DRIVER [MEGABYTES]: the peak RSS of `zorvane-driver import
// --titles` over one turn whose line is MEGABYTES long (default 200): a line the parser passes
// over (the floor's base), a user_message prompt of that size, and a UserMessage item of the
// current CLI with three text parts of that size each. Each runs in a fresh process and ledger;
// the floor is the passed-over line's peak plus 4 MiB (the title's text bound and its copy),
// printed from the same run with the load average.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/child_run.h"

namespace {

using zorvane::bench::load_average;
using zorvane::bench::run_child;
using Run = zorvane::bench::ChildRun;

// A log of one turn whose middle line is `middle` with `filler` bytes of 'x' at each "%".
void write_log(const std::filesystem::path& home, const std::string& middle, size_t filler) {
  const std::filesystem::path folder = home / "sessions" / "2026" / "03" / "01";
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / "rollout-a.jsonl", std::ios::binary);
  out << R"({"timestamp":"2026-03-01T08:00:01Z","type":"event_msg","payload":{"type":"task_started","turn_id":"t"}})"
      << "\n";
  const std::string block(1 << 20, 'x');
  for (char c : middle) {
    if (c != '%') {
      out.put(c);
      continue;
    }
    for (size_t left = filler; left > 0;) {
      const size_t n = std::min(left, block.size());
      out.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  }
  out << "\n"
      << R"({"timestamp":"2026-03-01T08:00:03Z","type":"event_msg","payload":{"type":"task_complete","turn_id":"t"}})"
      << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DRIVER [MEGABYTES]\n", argv[0]);
    return 2;
  }
  const std::string driver = argv[1];
  const size_t size = static_cast<size_t>(argc > 2 ? std::atol(argv[2]) : 200) << 20;
  const std::filesystem::path work = std::filesystem::temp_directory_path() /
                                     ("zorvane-bench-long-prompt-" + std::to_string(getpid()));
  struct Case {
    const char* name;
    std::string middle;
    long rss_kb = 0;
  };
  Case cases[] = {
      {"passedOver",
       R"({"timestamp":"2026-03-01T08:00:02Z","type":"response_item","payload":{"type":"message","text":"%"}})"},
      {"prompt",
       R"({"timestamp":"2026-03-01T08:00:02Z","type":"event_msg","payload":{"type":"user_message","message":"fix %"}})"},
      {"promptParts",
       R"({"timestamp":"2026-03-01T08:00:02Z","type":"event_msg","payload":{"type":"item_completed","item":{"type":"UserMessage","content":[{"type":"text","text":"fix %"},{"type":"text","text":"%"},{"type":"text","text":"%"}]}}})"},
  };
  const double load_before = load_average();
  for (Case& c : cases) {
    const std::filesystem::path home = work / c.name;
    write_log(home / "codex", c.middle, size);
    const Run imported =
        run_child({driver, "import", "--data", (home / "data").string(), "--codex-home",
                   (home / "codex").string(), "--scope", "all", "--titles"});
    c.rss_kb = imported.status == 0 ? imported.max_rss_kb : -1;
    std::filesystem::remove_all(home);
    if (c.rss_kb < 0) {
      std::fprintf(stderr, "the import of %s failed\n", c.name);
      return 1;
    }
  }
  std::filesystem::remove_all(work);
  const double floor_mib = cases[0].rss_kb / 1024.0 + 4;
  std::printf(
      "{\"lineMiB\":%zu,\"passedOverPeakRssMiB\":%.1f,\"promptPeakRssMiB\":%.1f,"
      "\"promptPartsPeakRssMiB\":%.1f,\"floorMiB\":%.1f,\"loadAverage\":[%.1f,%.1f]}\n",
      size >> 20, cases[0].rss_kb / 1024.0, cases[1].rss_kb / 1024.0, cases[2].rss_kb / 1024.0,
      floor_mib, load_before, load_average());
  return cases[1].rss_kb / 1024.0 <= floor_mib && cases[2].rss_kb / 1024.0 <= floor_mib ? 0 : 1;
}
