#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>

#include "platform/counters/cpu_times.h"
#include "platform/counters/disk_query.h"
#include "platform/counters/fake_counter_tree.h"
#include "platform/counters/interface_table.h"
#include "platform/counters/memory_status.h"

namespace zorvane::platform::counters {
namespace {

using std::chrono::milliseconds;
using testing::FakeCounterTree;

uint64_t unit() { return 10'000'000 / static_cast<uint64_t>(sysconf(_SC_CLK_TCK)); }

TEST(CpuTimes, SplitsTheCpuLineIntoIdleKernelAndUser) {
  FakeCounterTree tree;
  // user nice system idle iowait irq softirq steal guest guest_nice
  tree.set_cpu({100, 5, 40, 1000, 20, 3, 7, 2, 9, 9});
  Result<CpuTimes> times = read_cpu_times(tree.roots());
  ASSERT_TRUE(times.ok()) << times.error().message;
  EXPECT_EQ(times->idle, 1020 * unit());
  EXPECT_EQ(times->kernel, (40 + 3 + 7 + 2 + 1020) * unit());  // kernel includes idle
  EXPECT_EQ(times->user, 105 * unit());                        // guest is inside user already
}

TEST(CpuTimes, OldKernelsWithFourFieldsAndBadFiles) {
  FakeCounterTree tree;
  tree.set_cpu({1, 2, 3, 4});
  Result<CpuTimes> times = read_cpu_times(tree.roots());
  ASSERT_TRUE(times.ok());
  EXPECT_EQ(times->idle, 4 * unit());

  struct Case {
    std::string text;
  } cases[] = {{"cpu0 1 2 3 4\n"}, {"cpu  1 2 3\n"}, {"cpu  1 x 3 4\n"}, {""}};
  for (const Case& c : cases) {
    testing::write_file(tree.proc() / "stat", c.text);
    Result<CpuTimes> bad = read_cpu_times(tree.roots());
    ASSERT_FALSE(bad.ok()) << c.text;
    EXPECT_EQ(bad.error().message, (tree.proc() / "stat").string() + " 的内容无法识别");
  }
  std::filesystem::remove(tree.proc() / "stat");
  Result<CpuTimes> missing = read_cpu_times(tree.roots());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
}

TEST(MemoryStatus, ReadsTotalAndAvailableInBytes) {
  FakeCounterTree tree;
  tree.set_memory(2048, 512);
  Result<MemoryStatus> memory = read_memory_status(tree.roots());
  ASSERT_TRUE(memory.ok());
  EXPECT_EQ(memory->total_bytes, 2048u * 1024);
  EXPECT_EQ(memory->available_bytes, 512u * 1024);

  // Readings that make no sense are passed on: judging them is the sampler's job.
  tree.set_memory(0, 0);
  EXPECT_TRUE(read_memory_status(tree.roots()).ok());

  testing::write_file(tree.proc() / "meminfo", "MemTotal: 2048 kB\nMemFree: 10 kB\n");
  EXPECT_FALSE(read_memory_status(tree.roots()).ok());
}

TEST(InterfaceTable, RowsInFileOrderWithTheirSysfsFacts) {
  FakeCounterTree tree;
  tree.set_interfaces({
      {.name = "lo",
       .index = 1,
       .received = 5,
       .sent = 5,
       .device = false,
       .operstate = "unknown",
       .type = 772},
      {.name = "eth0", .index = 4, .received = 1000, .sent = 200},
      {.name = "tap0", .index = 7, .device = false, .tun = true},
      {.name = "wlan0", .index = 5, .received = 30, .sent = 40, .operstate = "dormant"},
      {.name = "usb0", .index = 9, .operstate = "unknown", .carrier = "1"},
  });
  auto table = read_interface_table(tree.roots());
  ASSERT_TRUE(table.ok()) << table.error().message;
  ASSERT_TRUE(table->has_value());
  const std::vector<InterfaceRow>& rows = **table;
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].name, "lo");
  EXPECT_FALSE(rows[0].hardware);
  EXPECT_FALSE(rows[0].oper_up);  // "unknown" without a carrier
  EXPECT_EQ(rows[0].type, 772u);
  EXPECT_EQ(rows[1].name, "eth0");
  EXPECT_TRUE(rows[1].hardware);
  EXPECT_TRUE(rows[1].oper_up);
  EXPECT_EQ(rows[1].index, 4u);
  EXPECT_EQ(rows[1].received_bytes, 1000u);
  EXPECT_EQ(rows[1].sent_bytes, 200u);
  EXPECT_TRUE(rows[2].tunnel);
  EXPECT_FALSE(rows[3].oper_up);
  EXPECT_TRUE(rows[4].oper_up);  // "unknown" with carrier 1
}

TEST(InterfaceTable, EmptyFileHeadingsOnlyAndBrokenRows) {
  FakeCounterTree tree;
  tree.set_interfaces({});
  auto headings_only = read_interface_table(tree.roots());
  ASSERT_TRUE(headings_only.ok());
  ASSERT_TRUE(headings_only->has_value());
  EXPECT_TRUE((*headings_only)->empty());

  testing::write_file(tree.proc() / "net" / "dev", "");
  auto empty = read_interface_table(tree.roots());
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->has_value());

  testing::write_file(tree.proc() / "net" / "dev", "eth0: 1 2 3\n");
  EXPECT_FALSE(read_interface_table(tree.roots()).ok());

  // An interface that vanished from sysfs between the two reads is no hardware.
  testing::write_file(tree.proc() / "net" / "dev", "eth9: 1 0 0 0 0 0 0 0 2 0 0 0 0 0 0 0\n");
  auto vanished = read_interface_table(tree.roots());
  ASSERT_TRUE(vanished.ok());
  ASSERT_EQ((*vanished)->size(), 1u);
  EXPECT_FALSE((**vanished)[0].hardware);
}

TEST(DiskQuery, ChoosesOnlyPhysicalDisks) {
  FakeCounterTree tree;
  for (const char* name : {"vda", "sda", "nvme0n1", "loop0", "zram0", "dm-0", "md0", "ram0"}) {
    tree.add_disk(name);  // even a virtual one with a device entry is left out by its name
  }
  tree.add_disk("nbd0", /*device=*/false);
  DiskQuery query(tree.roots());
  ASSERT_EQ(query.open(), 0);
  ASSERT_EQ(query.add_counter(), 0);

  // Only a chosen disk must have a line (another missing is ENODEV), and the value averages
  // exactly the chosen ones: no other subset of these busy times gives 70 % idle.
  const DiskQuery::Instant t0{};
  tree.set_diskstats({{"nvme0n1", 0}, {"sda", 0}, {"vda", 0}});
  ASSERT_EQ(query.collect(t0), 0);
  tree.set_diskstats({{"nvme0n1", 100}, {"sda", 200}, {"vda", 600}});
  ASSERT_EQ(query.collect(t0 + milliseconds(1000)), 0);
  double idle = -1;
  ASSERT_EQ(query.idle_percent(&idle), 0);
  EXPECT_DOUBLE_EQ(idle, 70.0);
}

TEST(DiskQuery, BusyTimeOverTheLastIntervalAveragedOverTheDisks) {
  FakeCounterTree tree;
  tree.add_disk("sda");
  tree.add_disk("sdb");
  DiskQuery query(tree.roots());
  ASSERT_EQ(query.open(), 0);
  ASSERT_EQ(query.add_counter(), 0);
  DiskQuery::Instant t0{};
  double idle = -1;

  tree.set_diskstats({{"sda", 1000}, {"sda1", 5}, {"sdb", 2000}});
  ASSERT_EQ(query.collect(t0), 0);
  EXPECT_EQ(query.idle_percent(&idle), EAGAIN);  // one collection only primes

  // 1 s later: sda busy 300 ms, sdb busy 100 ms: 20 % busy on average.
  tree.set_diskstats({{"sda", 1300}, {"sdb", 2100}});
  ASSERT_EQ(query.collect(t0 + milliseconds(1000)), 0);
  ASSERT_EQ(query.idle_percent(&idle), 0);
  EXPECT_DOUBLE_EQ(idle, 80.0);

  // A counter that fell, or no time passing, gives no finite value.
  tree.set_diskstats({{"sda", 10}, {"sdb", 2100}});
  ASSERT_EQ(query.collect(t0 + milliseconds(2000)), 0);
  ASSERT_EQ(query.idle_percent(&idle), 0);
  EXPECT_FALSE(std::isfinite(idle));
  ASSERT_EQ(query.collect(t0 + milliseconds(2000)), 0);
  ASSERT_EQ(query.idle_percent(&idle), 0);
  EXPECT_FALSE(std::isfinite(idle));
}

TEST(DiskQuery, FailureStatuses) {
  FakeCounterTree tree;
  DiskQuery none(tree.roots());
  ASSERT_EQ(none.open(), 0);
  EXPECT_EQ(none.add_counter(), ENODEV);  // no physical disk

  tree.add_disk("sda");
  DiskQuery query(tree.roots());
  ASSERT_EQ(query.open(), 0);
  ASSERT_EQ(query.add_counter(), 0);
  EXPECT_EQ(query.collect({}), ENOENT);  // no diskstats file
  tree.set_diskstats({{"sdb", 1}});
  EXPECT_EQ(query.collect({}), ENODEV);  // the chosen disk is gone
  testing::write_file(tree.proc() / "diskstats", "8 0 sda 1 2 3\n");
  EXPECT_EQ(query.collect({}), EINVAL);

  std::filesystem::remove_all(tree.sys() / "block");
  EXPECT_EQ(DiskQuery(tree.roots()).open(), ENOENT);
}

// The readers against this machine's own /proc and /sys.
TEST(SystemCounters, ReadThisMachine) {
  Roots roots;
  Result<CpuTimes> cpu = read_cpu_times(roots);
  ASSERT_TRUE(cpu.ok()) << cpu.error().message;
  EXPECT_GT(cpu->kernel + cpu->user, 0u);
  EXPECT_GE(cpu->kernel, cpu->idle);
  Result<MemoryStatus> memory = read_memory_status(roots);
  ASSERT_TRUE(memory.ok()) << memory.error().message;
  EXPECT_GT(memory->total_bytes, 0u);
  EXPECT_LE(memory->available_bytes, memory->total_bytes);
  auto table = read_interface_table(roots);
  ASSERT_TRUE(table.ok()) << table.error().message;
  ASSERT_TRUE(table->has_value());
  EXPECT_FALSE((*table)->empty());  // at least the loopback interface
  DiskQuery disks(roots);
  EXPECT_EQ(disks.open(), 0);
}

}  // namespace
}  // namespace zorvane::platform::counters
