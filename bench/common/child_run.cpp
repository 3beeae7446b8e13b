/*
 * Spawns a program with standard output sent to a file and waits for it with wait4, which gives
 * its wall time, CPU time and peak RSS; also reads the load average and takes a median for the
 * benches' summaries.
 */
#include "bench/common/child_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

extern char** environ;

namespace zorvane::bench {

ChildRun run_child(const std::vector<std::string>& argv, const char* out_path) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, descriptor 1 is opened truncated with mode 0600; the other descriptors are
  // inherited.
  posix_spawn_file_actions_addopen(&actions, 1, out_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const auto start = std::chrono::steady_clock::now();
  ChildRun result;
  pid_t pid;
  // posix_spawn does not search PATH, so args[0] must be a path; on failure the result keeps
  // status -1 and zero figures.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::perror("posix_spawn");
    posix_spawn_file_actions_destroy(&actions);
    return result;
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // On Linux ru_maxrss is in kilobytes.
  result.max_rss_kb = usage.ru_maxrss;
  const auto seconds_of = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  result.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  // A child ended by a signal reports -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

double load_average() {
  double load = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // Index size/2 of the sorted copy: for four values it is the third, the upper middle.
  return values[values.size() / 2];
}

}  // namespace zorvane::bench
