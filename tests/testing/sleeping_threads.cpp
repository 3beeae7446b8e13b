#include "testing/sleeping_threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace zorvane::testing {

namespace {

// A sleeping thread's count of switches off the processor: it changes whenever the thread ran.
using Sleepers = std::map<long, long>;

// Every thread but `self` with its count; nullopt when one of them is not sleeping (or could
// not be read: it may have just ended).
std::optional<Sleepers> look(long self) {
  Sleepers sleepers;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    const long tid = std::stol(entry.path().filename().string());
    if (tid == self) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // The state follows the name, which is in parentheses and may hold anything.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S') {
      return std::nullopt;
    }
    // A timed sleep ends by itself: that thread is still on its way.
    std::ifstream wchan(entry.path() / "wchan");
    std::string waits_in;
    std::getline(wchan, waits_in);
    if (waits_in.find("nanosleep") != std::string::npos) return std::nullopt;
    std::ifstream status(entry.path() / "status");
    long switches = 0;
    int found = 0;
    for (std::string row; std::getline(status, row);) {
      if (row.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          row.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        switches += std::stol(row.substr(row.find(':') + 1));
        ++found;
      }
    }
    if (found != 2) return std::nullopt;
    sleepers[tid] = switches;
  }
  if (ec) return std::nullopt;
  return sleepers;
}

}  // namespace

bool wait_until_other_threads_sleep(std::chrono::milliseconds limit) {
  const long self = static_cast<long>(syscall(SYS_gettid));
  const auto end = std::chrono::steady_clock::now() + limit;
  std::optional<Sleepers> before;
  while (std::chrono::steady_clock::now() < end) {
    std::optional<Sleepers> now = look(self);
    if (now && before && *now == *before) return true;
    before = std::move(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace zorvane::testing
