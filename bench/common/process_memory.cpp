/*
 * Reads /proc afresh on each call: parent_of parses a stat line, process_tree grows this process's
 * descendants from one snapshot of the pids, and memory_of and rss_anon_kib take single figures
 * from smaps_rollup and status.
 */
#include "bench/common/process_memory.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace zorvane::bench {

int parent_of(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // An unreadable stat file, as for a process that is gone, reads empty and gives -1.
  if (text.empty()) return -1;
  // The command name sits in parentheses and may itself hold spaces or ')', so parsing starts two
  // characters after the last ')', at the state field, which comes before the parent id.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string state;
  int ppid = -1;
  rest >> state >> ppid;
  return ppid;
}

namespace {

std::vector<int> all_processes() {
  std::vector<int> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only numeric entries are processes.
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) {
      all.push_back(std::stoi(name));
    }
  }
  return all;
}

}  // namespace

std::vector<int> process_tree() {
  const std::vector<int> all = all_processes();
  std::vector<int> tree = {getpid()};
  // Passes repeat until none adds a pid, because a grandchild can be listed before its parent;
  // processes started after the snapshot are missed.
  for (bool grew = true; grew;) {
    grew = false;
    for (int pid : all) {
      if (std::find(tree.begin(), tree.end(), pid) != tree.end()) continue;
      if (std::find(tree.begin(), tree.end(), parent_of(pid)) != tree.end()) {
        tree.push_back(pid);
        grew = true;
      }
    }
  }
  return tree;
}

Memory memory_of(int pid) {
  Memory m;
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    // rfind at position 0 tests the prefix; stol skips the spaces and stops at " kB". A missing
    // file leaves zeros.
    if (line.rfind("Rss:", 0) == 0) m.rss_kib = std::stol(line.substr(4));
    if (line.rfind("Pss:", 0) == 0) m.pss_kib = std::stol(line.substr(4));
  }
  return m;
}

long rss_anon_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  }
  return 0;
}

}  // namespace zorvane::bench
