// A small /proc and /sys tree in a temporary folder, for the counter readers and the sampler.
// Thread-compatible.
#ifndef ZORVANE_TESTS_PLATFORM_COUNTERS_FAKE_COUNTER_TREE_H_
#define ZORVANE_TESTS_PLATFORM_COUNTERS_FAKE_COUNTER_TREE_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/counters/roots.h"
#include "testing/testing.h"

namespace zorvane::testing {

// Each instance owns its TempDir. Every setter replaces whole files, so the last call of each kind
// sets what the readers see.
class FakeCounterTree {
 public:
  // The defaults describe an up, hardware (device entry), type-1 interface. A carrier file is
  // written only when carrier is set, and tun_flags only when tun is true.
  struct Interface {
    std::string name;
    uint64_t index = 0;
    uint64_t received = 0;
    uint64_t sent = 0;
    bool device = true;
    std::string operstate = "up";
    uint32_t type = 1;
    bool tun = false;
    std::optional<std::string> carrier;
  };

  // Creates the empty folders so readers find them before any setter runs.
  FakeCounterTree() {
    std::filesystem::create_directories(proc());
    std::filesystem::create_directories(sys() / "block");
    std::filesystem::create_directories(sys() / "class" / "net");
  }

  // Hands the fake folders to the readers in place of /proc and /sys.
  platform::counters::Roots roots() const { return {proc(), sys()}; }
  std::filesystem::path proc() const { return dir_.path() / "proc"; }
  std::filesystem::path sys() const { return dir_.path() / "sys"; }

  // Ticks of the aggregate "cpu" line: user nice system idle iowait irq softirq steal.
  void set_cpu(std::vector<uint64_t> ticks) {
    // "cpu " plus " " before each value gives two spaces after "cpu", as on the aggregate line:
    // {1,2,3,4} gives "cpu  1 2 3 4".
    std::string line = "cpu ";
    for (uint64_t t : ticks) line += " " + std::to_string(t);
    write_file(proc() / "stat", line + "\ncpu0 1 2 3 4\nintr 5\n");
  }
  void set_memory(uint64_t total_kb, uint64_t available_kb) {
    // MemFree is fixed at 1 kB, so a reader that takes it in place of MemAvailable fails the test.
    write_file(proc() / "meminfo", "MemTotal:       " + std::to_string(total_kb) +
                                       " kB\nMemFree:        1 kB\nMemAvailable:   " +
                                       std::to_string(available_kb) + " kB\n");
  }

  void add_disk(const std::string& name, bool device = true) {
    std::filesystem::create_directories(sys() / "block" / name);
    // The device subfolder marks a disk as physical; passing false leaves it out.
    if (device) std::filesystem::create_directories(sys() / "block" / name / "device");
  }
  void remove_disk(const std::string& name) { std::filesystem::remove_all(sys() / "block" / name); }
  // One diskstats line per (name, milliseconds doing I/O), with partitions left out.
  void set_diskstats(const std::vector<std::pair<std::string, uint64_t>>& busy_ms) {
    std::string text;
    for (const auto& [name, ms] : busy_ms) {
      // Only the tenth value after the name, milliseconds doing I/O, varies. Fixed numbers fill
      // the other diskstats fields after "major minor name".
      text += " 254       0 " + name + " 52810 7999 3431650 10795 64805 12159 5605200 22590 0 " +
              std::to_string(ms) + " 37346 9416 109 380672 1295 9290 2664\n";
    }
    write_file(proc() / "diskstats", text);
  }

  void set_interfaces(const std::vector<Interface>& interfaces) {
    // Removes the earlier interfaces' folders, so a shorter list leaves nothing stale.
    std::filesystem::remove_all(sys() / "class" / "net");
    std::filesystem::create_directories(sys() / "class" / "net");
    // The two heading lines of /proc/net/dev; an empty list writes only these.
    std::string text =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets "
        "errs drop fifo colls carrier compressed\n";
    for (const Interface& i : interfaces) {
      // received and sent open the receive and transmit halves; packets are fixed at 10 and 20.
      text += "  " + i.name + ": " + std::to_string(i.received) + " 10 0 0 0 0 0 0 " +
              std::to_string(i.sent) + " 20 0 0 0 0 0 0\n";
      std::filesystem::path dir = sys() / "class" / "net" / i.name;
      write_file(dir / "ifindex", std::to_string(i.index) + "\n");
      write_file(dir / "type", std::to_string(i.type) + "\n");
      write_file(dir / "operstate", i.operstate + "\n");
      if (i.carrier) write_file(dir / "carrier", *i.carrier + "\n");
      if (i.device) std::filesystem::create_directories(dir / "device");
      if (i.tun) write_file(dir / "tun_flags", "0x1002\n");
    }
    write_file(proc() / "net" / "dev", text);
  }

 private:
  TempDir dir_;
};

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_PLATFORM_COUNTERS_FAKE_COUNTER_TREE_H_
