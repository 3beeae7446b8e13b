/*
 * Tests the performance sampler against a fake counter tree whose files each test rewrites, with a
 * manual monotonic clock so every rate comes from exact tick, millisecond and byte deltas. A
 * sampler keeps the previous reading of CPU, disk and network as a baseline, so a first sample, or
 * one after a failure, gives no rate for those metrics; the tests step the tree and clock between
 * sample() calls to walk through priming, values, falling counters and read errors. Further tests
 * cover adapter selection, how settings become a monitor state with a generation counter, the age
 * limit on a published sample, the loop that rebuilds its sampler for each generation, a smoke run
 * on this machine and the command-line driver.
 */
#include "performance/performance_sampler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "performance/performance_state.h"
#include "platform/counters/fake_counter_tree.h"
#include "util/rfc3339.h"

namespace zorvane::performance {
namespace {

using platform::counters::InterfaceRow;
using std::chrono::milliseconds;
using testing::FakeCounterTree;
using Interface = FakeCounterTree::Interface;

// A monotonic clock that moves only when told to.
struct ManualClock {
  // Held through a shared pointer so every SamplerClock made by clock() reads the same instant,
  // and advance() after the sampler is built still moves the time it sees.
  std::shared_ptr<MonotonicInstant> now = std::make_shared<MonotonicInstant>();
  void advance(std::chrono::nanoseconds d) { *now += d; }
  SamplerClock clock() const {
    SamplerClock c;
    // The lambda captures its own copy of the pointer, so the SamplerClock's monotonic function
    // reads the shared instant through that copy rather than through this ManualClock.
    auto shared = now;
    c.monotonic = [shared] { return *shared; };
    // The wall clock is pinned to one instant, 250 ms past a whole second, so sampled_at is a
    // fixed string the tests can compare exactly.
    c.utc = [] { return rfc3339::Nanos(std::chrono::seconds(1797404552) + milliseconds(250)); };
    return c;
  }
};

// A tree where every metric can be read: CPU, memory, one disk, one Ethernet adapter.
struct Machine {
  // Every test rewrites these fake files between samples; the sampler reads them through
  // tree.roots().
  FakeCounterTree tree;
  ManualClock clock;

  Machine() {
    // Per the tick comment in the first test, the first four values are user, nice, system and
    // idle; the remaining four stay zero throughout these tests.
    tree.set_cpu({100, 0, 100, 800, 0, 0, 0, 0});
    // Total 1000 kB with 250 kB available gives the 75.0 memory percent seen throughout: (1000 -
    // 250) / 1000 * 100.
    tree.set_memory(1000, 250);
    tree.add_disk("sda");
    // The disk's busy counter starts at 0; the first disk sample only records it as a baseline.
    tree.set_diskstats({{"sda", 0}});
    tree.set_interfaces({eth0(0, 0)});
  }
  static Interface eth0(uint64_t received, uint64_t sent) {
    return {.name = "eth0", .index = 2, .received = received, .sent = sent};
  }
  // Empty switches turn every metric on, which is why the first test sees all four values.
  PerformanceSampler sampler(records::PerformanceMetrics switches = {}) {
    return PerformanceSampler(switches, tree.roots(), clock.clock());
  }
};

TEST(PerformanceSampler, FirstSampleHasOnlyMemorySecondHasEverything) {
  Machine m;
  PerformanceSampler sampler = m.sampler();
  PerformanceSnapshot first = sampler.sample();
  EXPECT_FALSE(first.cpu_percent);
  // Memory has no baseline, so it is the only value the first sample can give.
  EXPECT_DOUBLE_EQ(first.memory_percent.value_or(-1), 75.0);
  EXPECT_FALSE(first.disk_percent);
  EXPECT_FALSE(first.upload_bytes_per_second);
  EXPECT_FALSE(first.download_bytes_per_second);
  EXPECT_TRUE(first.errors.empty());

  // One second: user +100, system +100, idle +200 ticks: half busy.
  m.clock.advance(std::chrono::seconds(1));
  m.tree.set_cpu({200, 0, 200, 1000, 0, 0, 0, 0});
  m.tree.set_diskstats({{"sda", 250}});
  m.tree.set_interfaces({Machine::eth0(4096, 1024)});
  PerformanceSnapshot second = sampler.sample();
  EXPECT_DOUBLE_EQ(second.cpu_percent.value_or(-1), 50.0);
  // The disk's busy counter rose 250 in one second of clock time, giving 25.0; this and the 10.0,
  // 50.0 and 100.0 in later tests all match milliseconds busy per 1000 ms.
  EXPECT_DOUBLE_EQ(second.disk_percent.value_or(-1), 25.0);
  // eth0 received 4096 bytes in one second, and received bytes become the download rate, sent
  // bytes the upload rate.
  EXPECT_DOUBLE_EQ(second.download_bytes_per_second.value_or(-1), 4096.0);
  EXPECT_DOUBLE_EQ(second.upload_bytes_per_second.value_or(-1), 1024.0);
  EXPECT_TRUE(second.errors.empty());
  EXPECT_EQ(second.sampled_at, "2026-12-16T07:02:32.250+00:00");

  std::string json;
  // The JSON keys follow a fixed order and absent values would be written as null, as the driver
  // test shows.
  serialize_performance_snapshot(second, json);
  EXPECT_EQ(json,
            "{\"sampledAt\":\"2026-12-16T07:02:32.250+00:00\",\"cpuPercent\":50.0,"
            "\"memoryPercent\":75.0,\"diskPercent\":25.0,\"uploadBytesPerSecond\":1024.0,"
            "\"downloadBytesPerSecond\":4096.0,\"errors\":{}}");
}

TEST(PerformanceSampler, CpuCountersThatFallOrDoNotMoveGiveNoValueAndNoError) {
  Machine m;
  // Only the CPU is on, so each step's result depends on CPU ticks alone.
  PerformanceSampler sampler =
      m.sampler({.cpu = true, .memory = false, .disk = false, .network = false});
  // Takes the baseline from the Machine's ticks: user 100, system 100, idle 800.
  sampler.sample();
  struct Step {
    const char* what;
    std::vector<uint64_t> ticks;
    std::optional<double> expected;
  } steps[] = {
      {"idle fell", {300, 0, 300, 700, 0, 0, 0, 0}, std::nullopt},
      {"after a fall the new reading is the baseline", {400, 0, 300, 800, 0, 0, 0, 0}, 50.0},
      {"no time passed: total 0", {400, 0, 300, 800, 0, 0, 0, 0}, std::nullopt},
      {"all idle", {400, 0, 300, 900, 0, 0, 0, 0}, 0.0},
  };
  // Each step's reading becomes the baseline of the next, so the order of the steps matters:
  // 300/300/700 to 400/300/800 is busy +100 and idle +100, so 50.0.
  for (const Step& s : steps) {
    m.tree.set_cpu(s.ticks);
    PerformanceSnapshot out = sampler.sample();
    EXPECT_EQ(out.cpu_percent, s.expected) << s.what;
    EXPECT_TRUE(out.errors.empty()) << s.what;
    EXPECT_FALSE(out.memory_percent) << "memory is switched off";
  }
}

TEST(PerformanceSampler, CpuReadFailureForgetsThePreviousReading) {
  Machine m;
  PerformanceSampler sampler = m.sampler();
  sampler.sample();
  // With the stat file gone the CPU read fails with the system's text; the test then shows that
  // the failure also drops the stored baseline.
  std::filesystem::remove(m.tree.proc() / "stat");
  PerformanceSnapshot failed = sampler.sample();
  EXPECT_EQ(failed.errors.at("cpu"), "No such file or directory (os error 2)");
  EXPECT_FALSE(failed.cpu_percent);
  // Even though these ticks are above the last good reading, the sample after the failure only
  // takes a new baseline.
  m.tree.set_cpu({900, 0, 900, 900, 0, 0, 0, 0});
  PerformanceSnapshot after = sampler.sample();
  EXPECT_FALSE(after.cpu_percent);  // no previous reading any more
  EXPECT_FALSE(after.errors.count("cpu"));
}

TEST(PerformanceSampler, MemoryReadingsThatMakeNoSense) {
  struct Case {
    uint64_t total_kb;
    uint64_t available_kb;
  } cases[] = {{0, 0}, {1000, 1001}};
  for (const Case& c : cases) {
    Machine m;
    m.tree.set_memory(c.total_kb, c.available_kb);
    PerformanceSnapshot out = m.sampler().sample();
    EXPECT_FALSE(out.memory_percent);
    EXPECT_EQ(out.errors.at("memory"), "物理内存读数无效");
  }
  Machine full;
  full.tree.set_memory(1000, 1000);
  // Available equal to total is valid and means 0.0 percent used.
  EXPECT_EQ(full.sampler().sample().memory_percent, 0.0);
}

// A sample whose disk query only primed: no disk value and no error.
::testing::AssertionResult only_primes_the_disk(const PerformanceSnapshot& s) {
  // Returns an AssertionResult so a failure states the disk value or error count it found, not
  // just false.
  if (s.disk_percent) return ::testing::AssertionFailure() << "disk value " << *s.disk_percent;
  if (!s.errors.empty()) return ::testing::AssertionFailure() << s.errors.size() << " errors";
  return ::testing::AssertionSuccess();
}

TEST(PerformanceSampler, DiskErrorThenPrimingThenValue) {
  Machine m;
  PerformanceSampler sampler =
      m.sampler({.cpu = false, .memory = false, .disk = true, .network = false});
  EXPECT_FALSE(sampler.sample().disk_percent);  // primes
  m.clock.advance(std::chrono::seconds(1));
  // 100 ms busy over one second is the 10.0 checked next.
  m.tree.set_diskstats({{"sda", 100}});
  EXPECT_DOUBLE_EQ(sampler.sample().disk_percent.value_or(-1), 10.0);

  // The disk's line vanishes: an error, and the query is closed.
  m.clock.advance(std::chrono::seconds(1));
  m.tree.set_diskstats({});
  PerformanceSnapshot failed = sampler.sample();
  EXPECT_EQ(failed.errors.at("disk"), "磁盘采样失败 (19)");

  // Next: a new query that only primes (no value, no error); then a value again.
  m.clock.advance(std::chrono::seconds(1));
  m.tree.set_diskstats({{"sda", 200}});
  EXPECT_TRUE(only_primes_the_disk(sampler.sample()));
  m.clock.advance(std::chrono::seconds(2));
  // The new query primed at 200, so 2000 ms busy over the 2 s advanced gives 100.0.
  m.tree.set_diskstats({{"sda", 2200}});
  EXPECT_DOUBLE_EQ(sampler.sample().disk_percent.value_or(-1), 100.0);  // limited to 100

  // A busy counter that fell has no finite reading.
  m.clock.advance(std::chrono::seconds(1));
  // The counter drops from 2200 to 5, so the delta has no valid value and the sample reports an
  // error instead of a percent.
  m.tree.set_diskstats({{"sda", 5}});
  EXPECT_EQ(sampler.sample().errors.at("disk"), "磁盘读数无效");

  // That closed the query too: the next sample opens a new one, which only primes.
  m.clock.advance(std::chrono::seconds(1));
  m.tree.set_diskstats({{"sda", 300}});
  EXPECT_TRUE(only_primes_the_disk(sampler.sample()));
}

TEST(PerformanceSampler, DiskCounterThatCannotOpen) {
  Machine m;
  // The tree has no disk, so the sampler's disk query fails to open; the two failures that follow
  // are reported with different error texts.
  m.tree.remove_disk("sda");
  PerformanceSampler sampler = m.sampler();
  EXPECT_EQ(sampler.sample().errors.at("disk"), "磁盘计数器不可用 (19)");
  // Removing the whole block directory makes the open fail at an earlier stage, so the error text
  // changes.
  std::filesystem::remove_all(m.tree.sys() / "block");
  EXPECT_EQ(sampler.sample().errors.at("disk"), "磁盘计数器初始化失败 (2)");

  // Nothing was kept of the failed opens: the disk back, a new query primes, then measures.
  m.tree.add_disk("sda");
  m.tree.set_diskstats({{"sda", 0}});
  EXPECT_TRUE(only_primes_the_disk(sampler.sample()));
  m.clock.advance(std::chrono::seconds(1));
  m.tree.set_diskstats({{"sda", 500}});
  // The query primed at 0, so 500 ms busy in one second is 50.0.
  EXPECT_DOUBLE_EQ(sampler.sample().disk_percent.value_or(-1), 50.0);
}

TEST(PerformanceSampler, NetworkAdaptersAppearVanishAndReset) {
  Machine m;
  PerformanceSampler sampler =
      m.sampler({.cpu = false, .memory = false, .disk = false, .network = true});
  auto wlan0 = [](uint64_t r, uint64_t s) {
    return Interface{.name = "wlan0", .index = 3, .received = r, .sent = s};
  };
  // Marked as not a device, so adapter selection leaves it out.
  Interface docker0{.name = "docker0", .index = 9, .received = 1, .sent = 1, .device = false};
  struct Step {
    const char* what;
    std::vector<Interface> interfaces;
    std::optional<double> download;
    std::optional<double> upload;
  } steps[] = {
      {"no baseline yet", {Machine::eth0(100, 100)}, std::nullopt, std::nullopt},
      {"wlan0 appears: adds nothing", {Machine::eth0(300, 150), wlan0(5000, 5000)}, 200.0, 50.0},
      {"both count", {Machine::eth0(400, 150), wlan0(5100, 5010)}, 200.0, 10.0},
      {"eth0 resets: skipped", {Machine::eth0(10, 10), wlan0(5200, 5020)}, 100.0, 10.0},
      {"wlan0 goes: eth0 counts from its new baseline", {Machine::eth0(60, 20)}, 50.0, 10.0},
      {"only a virtual bridge: rates are 0, not null", {docker0}, 0.0, 0.0},
      {"an adapter new since the last sample only",
       {Machine::eth0(70, 30)},
       std::nullopt,
       std::nullopt},
  };
  for (const Step& s : steps) {
    // Every step is one second apart, so each byte delta is a rate per second.
    m.clock.advance(std::chrono::seconds(1));
    m.tree.set_interfaces(s.interfaces);
    PerformanceSnapshot out = sampler.sample();
    EXPECT_EQ(out.download_bytes_per_second, s.download) << s.what;
    EXPECT_EQ(out.upload_bytes_per_second, s.upload) << s.what;
    EXPECT_TRUE(out.errors.empty()) << s.what;
  }
}

TEST(PerformanceSampler, NetworkTableFailuresDropTheBaseline) {
  Machine m;
  PerformanceSampler sampler = m.sampler();
  sampler.sample();
  // An empty network table is reported as an error and, as the next samples show, drops the stored
  // baseline.
  testing::write_file(m.tree.proc() / "net" / "dev", "");
  m.clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(sampler.sample().errors.at("network"), "网卡表为空");
  m.tree.set_interfaces({Machine::eth0(10, 10)});
  m.clock.advance(std::chrono::seconds(1));
  PerformanceSnapshot after = sampler.sample();
  EXPECT_FALSE(after.download_bytes_per_second);  // starts again without a baseline
  std::filesystem::remove(m.tree.proc() / "net" / "dev");
  // A missing file gives the system's error text instead of the empty-table error.
  EXPECT_EQ(sampler.sample().errors.at("network"), "No such file or directory (os error 2)");

  // No time passed since the baseline: no rate.
  m.tree.set_interfaces({Machine::eth0(10, 10)});
  // This sample only sets the baseline at 10/10; the clock is not advanced before the next one.
  sampler.sample();
  m.tree.set_interfaces({Machine::eth0(20, 20)});
  // Bytes moved but no time passed, so a rate per second cannot be formed.
  EXPECT_FALSE(sampler.sample().download_bytes_per_second);
}

TEST(SelectPhysicalAdapters, UpHardwareEthernetOnly) {
  std::vector<InterfaceRow> rows = {
      {.name = "lo", .index = 1, .hardware = false, .oper_up = true, .type = 772},
      {.name = "eth0",
       .index = 2,
       .hardware = true,
       .oper_up = true,
       .type = 1,
       .received_bytes = 10,
       .sent_bytes = 20},
      {.name = "eth1", .index = 3, .hardware = true, .oper_up = false, .type = 1},
      {.name = "ib0", .index = 4, .hardware = true, .oper_up = true, .type = 32},
      {.name = "tap0", .index = 5, .hardware = true, .oper_up = true, .type = 1, .tunnel = true},
      {.name = "wlan0",
       .index = 6,
       .hardware = true,
       .oper_up = true,
       .type = 1,
       .received_bytes = 30,
       .sent_bytes = 40},
  };
  // Kept in input order, only rows that are hardware, up, of type 1 and not tunnels: lo is not
  // hardware, eth1 is down, ib0 differs only in type and tap0 is a tunnel.
  EXPECT_EQ(select_physical_adapters(rows),
            (std::vector<AdapterCounters>{{2, 10, 20}, {6, 30, 40}}));
  EXPECT_TRUE(select_physical_adapters({}).empty());
}

// Builds settings with the two monitor switches and the per-metric switches; metrics default to
// all on.
records::AppSettings settings_with(bool taskbar, bool performance,
                                   records::PerformanceMetrics metrics = {}) {
  records::AppSettings s;
  s.taskbar_monitor_enabled = taskbar;
  s.performance_monitor_enabled = performance;
  s.performance_metrics = metrics;
  return s;
}

TEST(PerformanceState, ApplyChangesOnlyWhenTheSwitchesChange) {
  PerformanceMonitorState state;
  struct Step {
    const char* what;
    records::AppSettings settings;
    std::optional<records::PerformanceMetrics> metrics;
    // The generation the state must hold after this step; it rises by one each time the effective
    // metrics change.
    uint64_t generation;
  } steps[] = {
      {"taskbar monitor off", settings_with(false, true), std::nullopt, 0},
      {"performance off", settings_with(true, false), std::nullopt, 0},
      {"all four off", settings_with(true, true, {false, false, false, false}), std::nullopt, 0},
      {"on", settings_with(true, true), records::PerformanceMetrics{}, 1},
      {"same again", settings_with(true, true), records::PerformanceMetrics{}, 1},
      {"disk off", settings_with(true, true, {true, true, false, true}),
       records::PerformanceMetrics{true, true, false, true}, 2},
      {"off", settings_with(false, true), std::nullopt, 3},
  };
  // A fresh state starts with no metrics and generation 0, so the first three off settings change
  // nothing.
  for (const Step& s : steps) {
    {
      std::lock_guard<std::mutex> lock(state.mu);
      // Plants a sample and instant before each apply, so the checks below can see whether the
      // apply cleared them.
      state.sample.cpu_percent = 5.0;
      state.sample_instant = MonotonicInstant{};
    }
    uint64_t before = state.generation;
    apply_performance_metrics(state, s.settings);
    std::lock_guard<std::mutex> lock(state.mu);
    EXPECT_EQ(state.metrics, s.metrics) << s.what;
    EXPECT_EQ(state.generation, s.generation) << s.what;
    bool changed = state.generation != before;
    // A change of switches clears the published sample and its instant; an unchanged apply leaves
    // them.
    EXPECT_EQ(state.sample.cpu_percent.has_value(), !changed) << s.what;
    EXPECT_EQ(state.sample_instant.has_value(), !changed) << s.what;
  }
}

TEST(PerformanceState, RecentSampleIsYoungerThanThreeWholeSeconds) {
  PerformanceMonitorState state;
  MonotonicInstant t{};
  // With no sample instant stored, the result is an empty snapshot.
  EXPECT_EQ(recent_performance_sample(state, t), PerformanceSnapshot{});
  state.sample.cpu_percent = 12.0;
  state.sample_instant = t;
  EXPECT_EQ(recent_performance_sample(state, t + milliseconds(2900)).cpu_percent, 12.0);
  // At exactly 3000 ms the sample is already too old.
  EXPECT_EQ(recent_performance_sample(state, t + milliseconds(3000)), PerformanceSnapshot{});
  // A time earlier than the sample still counts as recent.
  EXPECT_EQ(recent_performance_sample(state, t - milliseconds(10)).cpu_percent, 12.0);
}

TEST(PerformanceSamplerLoop, RebuildsOnEveryNewGenerationAndNeverPublishesStaleSamples) {
  Machine m;
  auto state = std::make_shared<PerformanceMonitorState>();
  SamplerClock clock = m.clock.clock();
  PerformanceSamplerLoop loop(state, m.tree.roots(), clock);

  // No metrics have been applied yet, so there is nothing to sample.
  EXPECT_FALSE(loop.run_once());  // configuration off: no sampler, nothing published
  {
    std::lock_guard<std::mutex> lock(state->mu);
    EXPECT_EQ(state->sample, PerformanceSnapshot{});
  }

  apply_performance_metrics(*state, settings_with(true, true));
  EXPECT_TRUE(loop.run_once());
  m.clock.advance(std::chrono::seconds(1));
  m.tree.set_cpu({200, 0, 200, 1000, 0, 0, 0, 0});
  // The CPU ticks moved against the baseline taken by the previous pass, so this pass publishes a
  // CPU value.
  EXPECT_TRUE(loop.run_once());
  {
    std::lock_guard<std::mutex> lock(state->mu);
    EXPECT_TRUE(state->sample.cpu_percent.has_value());
    // The published instant is the sampler's monotonic reading at the time of the sample.
    EXPECT_EQ(state->sample_instant, *m.clock.now);
  }

  // Switching the disk off while a sample is being taken: that sample is thrown away.
  bool switched = false;
  // The immediately called lambda wraps the clock's monotonic function so its first call changes
  // the switches in the middle of the loop's first sample; switched makes that happen only once.
  auto switching = std::make_shared<PerformanceSamplerLoop>(state, m.tree.roots(), [&] {
    SamplerClock c = clock;
    auto inner = clock.monotonic;
    c.monotonic = [&switched, inner, state] {
      if (!switched) {
        switched = true;
        apply_performance_metrics(*state, settings_with(true, true, {true, true, false, true}));
      }
      return inner();
    };
    return c;
  }());
  // The new loop has its own remembered generation; the first pass builds its sampler and,
  // while measuring the disk, the switches change.
  EXPECT_FALSE(switching->run_once());
  {
    std::lock_guard<std::mutex> lock(state->mu);
    // The apply already cleared the published sample, and the discarded one was not written back.
    EXPECT_EQ(state->sample, PerformanceSnapshot{});
    EXPECT_FALSE(state->sample_instant.has_value());
  }
  // The next pass rebuilds for the new switches: no disk, and a fresh CPU baseline.
  m.clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(switching->run_once());
  std::lock_guard<std::mutex> lock(state->mu);
  EXPECT_FALSE(state->sample.disk_percent);
  // The rebuilt sampler has no CPU baseline yet, while memory needs none.
  EXPECT_FALSE(state->sample.cpu_percent);
  EXPECT_TRUE(state->sample.memory_percent.has_value());
}

// This machine's counters: the second sample holds the values the system can give.
TEST(PerformanceSampler, RealMachineSmoke) {
  // Built with only the switches, so it reads this machine's counters and clock.
  PerformanceSampler sampler{records::PerformanceMetrics{}};
  PerformanceSnapshot first = sampler.sample();
  EXPECT_TRUE(first.memory_percent.has_value());
  EXPECT_FALSE(first.cpu_percent.has_value());
  // Over a second passes so the CPU tick counters have time to move.
  std::this_thread::sleep_for(milliseconds(1100));
  PerformanceSnapshot second = sampler.sample();
  ASSERT_TRUE(second.cpu_percent.has_value());
  EXPECT_GE(*second.cpu_percent, 0.0);
  EXPECT_LE(*second.cpu_percent, 100.0);
  EXPECT_GT(second.memory_percent.value_or(0), 0.0);
  // Containers may have no up hardware adapter; then the rates are 0.0, never null.
  EXPECT_TRUE(second.download_bytes_per_second.has_value());
  EXPECT_TRUE(second.upload_bytes_per_second.has_value());
  // Either outcome is accepted; only a machine whose disk counter is unavailable may report a disk
  // error.
  if (second.errors.count("disk")) {
    EXPECT_EQ(second.errors.at("disk"), "磁盘计数器不可用 (19)");  // no physical disk here
  } else {
    ASSERT_TRUE(second.disk_percent.has_value());
    EXPECT_GE(*second.disk_percent, 0.0);
    EXPECT_LE(*second.disk_percent, 100.0);
  }
  ASSERT_TRUE(second.sampled_at.has_value());
  // sampled_at is written with a zero UTC offset.
  EXPECT_NE(second.sampled_at->find("+00:00"), std::string::npos);
  EXPECT_TRUE(rfc3339::parse(*second.sampled_at).has_value());
}

}  // namespace
}  // namespace zorvane::performance

namespace zorvane::performance {
namespace {

// Runs the sampler's command-line driver against a fake tree and checks its two JSON lines and its
// argument checking.
TEST(SamplePerformanceDriver, PrintsOneSampleASecond) {
  FakeCounterTree tree;
  tree.set_cpu({100, 0, 100, 800, 0, 0, 0, 0});
  tree.set_memory(1000, 250);
  tree.add_disk("sda");
  tree.set_diskstats({{"sda", 0}});
  // Only the adapter name and index are set; the byte counters take the Interface defaults.
  tree.set_interfaces({{.name = "eth0", .index = 2}});
  testing::ProcessResult run =
      testing::run_driver({"sample-performance", "--seconds", "2", "--proc", tree.proc().string(),
                           "--sys", tree.sys().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  size_t first_end = run.out.find('\n');
  ASSERT_NE(first_end, std::string::npos);
  std::string first = run.out.substr(0, first_end);
  std::string second = run.out.substr(first_end + 1);
  EXPECT_EQ(first.rfind("{\"sampledAt\":\"", 0), 0u) << first;
  EXPECT_NE(first.find("\"cpuPercent\":null,\"memoryPercent\":75.0,\"diskPercent\":null,"
                       "\"uploadBytesPerSecond\":null,\"downloadBytesPerSecond\":null,"
                       "\"errors\":{}}"),
            std::string::npos)
      << first;
  // The counters did not move: no CPU value (total 0), an idle disk, no traffic.
  EXPECT_NE(second.find("\"cpuPercent\":null,\"memoryPercent\":75.0,\"diskPercent\":0.0,"
                        "\"uploadBytesPerSecond\":0.0,\"downloadBytesPerSecond\":0.0,"
                        "\"errors\":{}}\n"),
            std::string::npos)
      << second;

  // Zero, a non-number and a negative count are each refused with exit code 1 and the same message
  // naming the accepted range.
  for (const char* bad : {"0", "x", "-1"}) {
    testing::ProcessResult failed = testing::run_driver({"sample-performance", "--seconds", bad});
    EXPECT_EQ(failed.exit_code, 1) << bad;
    EXPECT_EQ(failed.err, std::string("invalid --seconds ") + bad + ": expected 1 to 4294967295\n");
  }
}

}  // namespace
}  // namespace zorvane::performance
