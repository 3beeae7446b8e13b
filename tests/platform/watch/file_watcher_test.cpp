/*
 * Tests FileWatcher's recursive watch: changes at any depth, folders created after the watch
 * began, removals, merging of equal queued events, and the error for a missing root. Each test
 * makes a fresh temporary root, calls watch_recursive on it, changes files, and then drains items
 * with next() under a timeout. An item may arrive without an event, so the loops skip such items
 * and keep polling until a deadline.
 */
#include "platform/watch/file_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "testing/testing.h"

namespace zorvane::platform {
namespace {

using zorvane::testing::append_file;
using zorvane::testing::TempDir;
using zorvane::testing::write_file;

// Upper bound on the wait for one expected event; each next() call waits at most 200 ms, so the
// deadline is checked often.
constexpr std::chrono::seconds kWait{10};

// Takes items until one names `path` (answers whether it came before the deadline).
bool saw_path(FileWatcher& watcher, const std::filesystem::path& path) {
  // Events for other paths, such as those for folders, are taken and dropped while searching; the
  // result is false once 10 s pass without a match.
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<WatchItem> item = watcher.next(std::chrono::milliseconds(200));
    // next() returns nothing on a timeout, and an item may carry no event; in both cases polling
    // simply goes on.
    if (!item || !item->event) continue;
    for (const auto& p : item->event->paths) {
      if (p == path) return true;
    }
  }
  return false;
}

TEST(FileWatcherTest, ReportsChangesAtAnyDepth) {
  TempDir dir;
  // The file exists before the watch starts, three folders below the root.
  write_file(dir / "root/a/b/log.jsonl", "");
  auto watcher = FileWatcher::create();
  ASSERT_TRUE(watcher.ok());
  ASSERT_TRUE((*watcher)->watch_recursive(dir / "root").ok());
  append_file(dir / "root/a/b/log.jsonl", "line\n");
  EXPECT_TRUE(saw_path(**watcher, dir / "root/a/b/log.jsonl"));
}

TEST(FileWatcherTest, FoldersMadeAfterTheStartAreWatchedAndTheirFilesReported) {
  TempDir dir;
  std::filesystem::create_directories(dir / "root");
  auto watcher = FileWatcher::create();
  ASSERT_TRUE(watcher.ok());
  ASSERT_TRUE((*watcher)->watch_recursive(dir / "root").ok());
  // A new day's folders and its first log, written at once (as the CLI does).
  write_file(dir / "root/2026/12/17/first.jsonl", "x\n");
  EXPECT_TRUE(saw_path(**watcher, dir / "root/2026/12/17/first.jsonl"));
  // Later changes in the new folder must also be reported, which holds only if that folder stays
  // watched.
  append_file(dir / "root/2026/12/17/first.jsonl", "y\n");
  EXPECT_TRUE(saw_path(**watcher, dir / "root/2026/12/17/first.jsonl"));
  write_file(dir / "root/2026/12/17/second.jsonl", "z\n");
  EXPECT_TRUE(saw_path(**watcher, dir / "root/2026/12/17/second.jsonl"));
}

TEST(FileWatcherTest, RemovalIsReported) {
  TempDir dir;
  write_file(dir / "root/gone.jsonl", "");
  auto watcher = FileWatcher::create();
  ASSERT_TRUE(watcher.ok());
  ASSERT_TRUE((*watcher)->watch_recursive(dir / "root").ok());
  std::filesystem::remove(dir / "root/gone.jsonl");
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  bool removed = false;
  while (!removed && std::chrono::steady_clock::now() < deadline) {
    auto item = (*watcher)->next(std::chrono::milliseconds(200));
    // Only the kind of the event is checked, not its path.
    removed = item && item->event && item->event->kind == WatchEvent::Kind::kRemove;
  }
  EXPECT_TRUE(removed);
}

TEST(FileWatcherTest, EqualEventsWaitingInTheQueueAreMerged) {
  TempDir dir;
  write_file(dir / "root/log.jsonl", "");
  auto watcher = FileWatcher::create();
  ASSERT_TRUE(watcher.ok());
  ASSERT_TRUE((*watcher)->watch_recursive(dir / "root").ok());
  for (int i = 0; i < 50; ++i) append_file(dir / "root/log.jsonl", "line\n");
  // The pause lets all 50 appends reach the queue before draining starts, so equal events can be
  // merged while they wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  size_t items = 0;
  while ((*watcher)->next(std::chrono::milliseconds(300))) ++items;
  EXPECT_GE(items, 1u);
  EXPECT_LT(items, 50u);
}

TEST(FileWatcherTest, MissingRootFailsWithTheSystemText) {
  TempDir dir;
  auto watcher = FileWatcher::create();
  ASSERT_TRUE(watcher.ok());
  Status watched = (*watcher)->watch_recursive(dir / "missing");
  ASSERT_FALSE(watched.ok());
  EXPECT_EQ(watched.error().message, "No such file or directory (os error 2)");
  // A failed watch_recursive leaves the watcher open.
  EXPECT_FALSE((*watcher)->closed());
}

}  // namespace
}  // namespace zorvane::platform
