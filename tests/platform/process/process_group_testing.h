// The processes of a process group as /proc shows them, for the tests of code that ends child
// process groups. Thread-safe.
#ifndef ZORVANE_TESTS_PLATFORM_PROCESS_PROCESS_GROUP_TESTING_H_
#define ZORVANE_TESTS_PLATFORM_PROCESS_PROCESS_GROUP_TESTING_H_

#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/testing.h"

namespace zorvane::testing {

// How many processes of group `pgid` are still alive (zombies not counted).
inline int count_group_members(pid_t pgid) {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  while (dirent* entry = readdir(proc)) {
    const char* name = entry->d_name;
    if (name[0] < '0' || name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + name + "/stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    // "pid (comm) state ppid pgrp ...": comm may hold spaces and parentheses.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long ppid = 0;
    long pgrp = 0;
    if (!(rest >> state >> ppid >> pgrp)) continue;
    if (pgrp == pgid && state != 'Z' && state != 'X') ++count;
  }
  closedir(proc);
  return count;
}

// Whether every process of group `pgid` is gone within 10 s (killed ones may take a moment).
inline bool group_empties(pid_t pgid) {
  return eventually([pgid] { return count_group_members(pgid) == 0; }, std::chrono::seconds(10));
}

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_PLATFORM_PROCESS_PROCESS_GROUP_TESTING_H_
