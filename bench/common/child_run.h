// Running a program as the benches time it: spawned with its standard output to a file,
// waited for with wait4 for its wall time, CPU time and peak RSS; and the machine's load
// average, printed beside the figures it sways. Thread-compatible.
#ifndef ZORVANE_BENCH_COMMON_CHILD_RUN_H_
#define ZORVANE_BENCH_COMMON_CHILD_RUN_H_

#include <string>
#include <vector>

namespace zorvane::bench {

struct ChildRun {
  double seconds = 0;
  double cpu_seconds = 0;  // user + system, every thread
  long max_rss_kb = 0;
  int status = -1;  // the exit status, -1 when it did not exit
};

// Runs argv (argv[0] a path) with standard output to `out_path` and waits for its end.
ChildRun run_child(const std::vector<std::string>& argv, const char* out_path = "/dev/null");

// The one-minute load average, 0 when it cannot be read.
double load_average();

// The median of `values` (the upper one of an even count). REQUIRES: not empty.
double median(std::vector<double> values);

}  // namespace zorvane::bench

#endif  // ZORVANE_BENCH_COMMON_CHILD_RUN_H_
