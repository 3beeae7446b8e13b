#include "platform/counters/counter_files.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/testing.h"

namespace zorvane::platform::counters {
namespace {

using zorvane::testing::open_descriptors_on;

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The thread's own name is a /proc file the test can change at will.
TEST(CounterFiles, AKernelFileKeptOpenReadsItsNewContent) {
  CounterFiles files;
  const std::filesystem::path comm = "/proc/thread-self/comm";
  ASSERT_EQ(pthread_setname_np(pthread_self(), "first-name"), 0);
  Result<std::string> before = files.read(comm);
  ASSERT_TRUE(before.ok()) << before.error().message;
  EXPECT_EQ(*before, "first-name\n");
  EXPECT_EQ(open_descriptors_on(comm), 1u);

  ASSERT_EQ(pthread_setname_np(pthread_self(), "second-name"), 0);
  Result<std::string> after = files.read(comm);
  ASSERT_TRUE(after.ok()) << after.error().message;
  EXPECT_EQ(*after, "second-name\n");
  EXPECT_EQ(open_descriptors_on(comm), 1u);  // the same descriptor, read again
}

TEST(CounterFiles, AKernelFileOfManyPagesIsReadWhole) {
  // A file of many records hands over about a page a read; the whole of it must arrive. The
  // process's own mappings run to many pages, the stack among the last of them.
  CounterFiles files;
  for (int pass = 0; pass < 2; ++pass) {
    Result<std::string> maps = files.read("/proc/self/smaps");
    ASSERT_TRUE(maps.ok()) << maps.error().message;
    EXPECT_GT(maps->size(), 8192u);
    EXPECT_EQ(maps->back(), '\n');
    EXPECT_NE(maps->find("[stack]"), std::string::npos);  // among the last mappings
  }
}

TEST(CounterFiles, AnOrdinaryFileIsReadAfreshEachTime) {
  zorvane::testing::TempDir dir;
  const std::filesystem::path path = dir.path() / "stat";
  write_text(path, "one\n");
  CounterFiles files;
  ASSERT_EQ(*files.read(path), "one\n");
  EXPECT_EQ(open_descriptors_on(path), 0u);

  // Replaced under the same name, as a copied tree would be.
  write_text(dir.path() / "stat.new", "two\n");
  std::filesystem::rename(dir.path() / "stat.new", path);
  ASSERT_EQ(*files.read(path), "two\n");

  std::filesystem::remove(path);
  int error_number = 0;
  Result<std::string> gone = files.read(path, &error_number);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(error_number, ENOENT);
  EXPECT_EQ(gone.error().message, "No such file or directory (os error 2)");
}

TEST(CounterFiles, FilesNotReadSinceTheLastSweepAreClosed) {
  const std::filesystem::path stat = "/proc/self/stat";
  const std::filesystem::path meminfo = "/proc/meminfo";
  CounterFiles files;
  ASSERT_TRUE(files.read(stat).ok());
  ASSERT_TRUE(files.read(meminfo).ok());
  EXPECT_EQ(open_descriptors_on(stat) + open_descriptors_on(meminfo), 2u);
  files.close_unread();  // both were read: both stay
  EXPECT_EQ(open_descriptors_on(stat) + open_descriptors_on(meminfo), 2u);
  ASSERT_TRUE(files.read(meminfo).ok());
  files.close_unread();
  EXPECT_EQ(open_descriptors_on(stat), 0u);
  EXPECT_EQ(open_descriptors_on(meminfo), 1u);
  Result<std::string> again = files.read(stat);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->empty());
}

}  // namespace
}  // namespace zorvane::platform::counters
