// What the memory benches read of processes in /proc: a process's parent, this process's tree
// (itself and every descendant), and a process's resident,
// proportional and private (anonymous) set sizes.
// Reads /proc each call; thread-safe.
#ifndef ZORVANE_BENCH_COMMON_PROCESS_MEMORY_H_
#define ZORVANE_BENCH_COMMON_PROCESS_MEMORY_H_

#include <vector>

namespace zorvane::bench {

struct Memory {
  long rss_kib = 0;
  long pss_kib = 0;
};

// The parent's process id, or -1 once the process is gone.
int parent_of(int pid);
// This process first, then its descendants.
std::vector<int> process_tree();
// Zero for a process that is gone.
Memory memory_of(int pid);
// The anonymous resident memory (RssAnon): what the process itself allocated and keeps, without
// the files it maps. Zero for a process that is gone.
long rss_anon_kib(int pid);

}  // namespace zorvane::bench

#endif  // ZORVANE_BENCH_COMMON_PROCESS_MEMORY_H_
