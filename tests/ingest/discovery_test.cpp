/*
 * Checks how session logs are found below a home folder. It covers the log-name test, the listing
 * of the sessions and archived_sessions trees, the order of that listing, and its handling of
 * links, fifos and unreadable folders. It also checks tree_entry, which judges a single path the
 * way the listing would. Each test builds its tree in its own temporary folder. A root that is
 * itself a symbolic link is followed, while links found inside the trees are not.
 */
#include "ingest/discovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "ingest_testing.h"
#include "testing/testing.h"

namespace zorvane::ingest {
namespace {

using zorvane::testing::TempDir;
using zorvane::testing::write_file;

// lexically_relative touches no file system, so it also works for paths that no longer exist.
// Strings make the expected lists short to write.
std::vector<std::string> relative(const std::vector<std::filesystem::path>& paths,
                                  const std::filesystem::path& base) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.lexically_relative(base).string());
  return out;
}

TEST(DiscoveryTest, ExtensionIsExactlyJsonl) {
  struct Case {
    const char* name;
    bool log;
  };
  // Matching is case-sensitive and the suffix must end the name. A name that is only the suffix,
  // or that has no stem before it, does not count.
  const Case cases[] = {{"x.jsonl", true},      {"a.b.jsonl", true}, {"x.JSONL", false},
                        {"x.jsonl.bak", false}, {".jsonl", false},   {"x.json", false},
                        {"jsonl", false},       {"x.", false}};
  for (const Case& c : cases) EXPECT_EQ(has_jsonl_extension(c.name), c.log) << c.name;
}

TEST(DiscoveryTest, NoRootsGiveNothing) {
  TempDir dir;
  EXPECT_TRUE(list_session_log_files(dir.path()).empty());
  // A home that does not exist gives an empty list, not an error.
  EXPECT_TRUE(list_session_log_files(dir / "missing").empty());
}

TEST(DiscoveryTest, ListsSessionsThenArchivedAtAnyDepthWithoutFollowingLinks) {
  TempDir dir;
  const auto home = dir.path();
  write_file(home / "sessions/2026/12/16/a.jsonl", "");
  write_file(home / "sessions/2026/12/16/deep/er/b.jsonl", "");
  write_file(home / "sessions/x.JSONL", "");
  write_file(home / "sessions/top.jsonl", "");
  write_file(home / "archived_sessions/c.jsonl", "");
  write_file(dir / "outside/d.jsonl", "");
  std::filesystem::create_directory_symlink(dir / "outside", home / "sessions/linked-folder");
  std::filesystem::create_symlink(dir / "outside/d.jsonl", home / "sessions/linked.jsonl");

  std::vector<std::string> found = relative(list_session_log_files(home), home);
  // Four entries: a, b, top and c. x.JSONL is dropped, and d.jsonl appears neither through the
  // linked folder nor through the linked file.
  ASSERT_EQ(found.size(), 4u);
  // All of archived_sessions comes after sessions. The order within sessions is sorted away here
  // and is checked by the next test.
  EXPECT_EQ(found.back(), "archived_sessions/c.jsonl");
  std::vector<std::string> sessions(found.begin(), found.end() - 1);
  std::sort(sessions.begin(), sessions.end());
  EXPECT_EQ(sessions, (std::vector<std::string>{"sessions/2026/12/16/a.jsonl",
                                                "sessions/2026/12/16/deep/er/b.jsonl",
                                                "sessions/top.jsonl"}));
}

// Which of two copies of a turn an import reads first must not depend on the disk: a forked
// session's log repeats its parent's turns with new times. Files are made in an order no
// listing sorts by name (reverse and shuffled), in two folders and at two depths.
TEST(DiscoveryTest, EachFolderIsWalkedInNameOrder) {
  TempDir dir;
  const auto home = dir.path();
  const char* names[] = {"m.jsonl", "z.jsonl", "b.jsonl", "y.jsonl", "a.jsonl", "k.jsonl",
                         "q.jsonl", "c.jsonl", "x.jsonl", "d.jsonl", "w.jsonl", "e.jsonl"};
  // Day 17 is written before day 16, so creation order differs from name order at the folder level
  // as well.
  for (const char* folder : {"2026/12/17", "2026/12/16"}) {
    for (const char* name : names) write_file(home / "sessions" / folder / name, "");
  }
  for (const char* name : names) write_file(home / "archived_sessions" / name, "");
  std::vector<std::string> want;
  std::vector<std::string> sorted(std::begin(names), std::end(names));
  std::sort(sorted.begin(), sorted.end());
  // Expected order: each folder's names sorted, day 16 before day 17, then archived_sessions.
  for (const char* folder :
       {"sessions/2026/12/16/", "sessions/2026/12/17/", "archived_sessions/"}) {
    for (const std::string& name : sorted) want.push_back(folder + name);
  }
  EXPECT_EQ(relative(list_session_log_files(home), home), want);
}

TEST(DiscoveryTest, OnlyArchivedWhenSessionsIsMissingAndARootLinkIsFollowed) {
  TempDir dir;
  write_file(dir / "real/c.jsonl", "");
  std::filesystem::create_directories(dir / "home");
  // The archived root is a link and is followed, while sessions is absent altogether.
  std::filesystem::create_directory_symlink(dir / "real", dir / "home/archived_sessions");
  EXPECT_EQ(relative(list_session_log_files(dir / "home"), dir / "home"),
            std::vector<std::string>{"archived_sessions/c.jsonl"});
  // Only the root that exists is reported.
  EXPECT_EQ(existing_log_roots(dir / "home").size(), 1u);
}

// An entry named by the watcher is a log exactly when the listing holds it.
TEST(DiscoveryTest, TreeEntryJudgesAPathAsTheListingDoes) {
  TempDir dir;
  const auto home = dir / "home";
  write_file(home / "sessions/2026/12/16/a.jsonl", "");
  write_file(dir / "outside/12/16/d.jsonl", "");
  write_file(dir / "real/c.jsonl", "");
  std::filesystem::create_directory_symlink(dir / "real", home / "archived_sessions");
  std::filesystem::create_directory_symlink(dir / "outside", home / "sessions/2026/linked");
  std::filesystem::create_symlink(dir / "outside/12/16/d.jsonl", home / "sessions/linked.jsonl");
  // A fifo has the log suffix but is not a regular file, so it must be judged kNotAFile rather
  // than kLog.
  ASSERT_EQ(mkfifo((home / "sessions/fifo.jsonl").c_str(), 0600), 0);
  struct Case {
    std::filesystem::path path;
    TreeEntry entry;
  };
  // A file reached through a linked folder inside the tree is kNotInTree even though it exists,
  // like a vanished file, a path below a file, the root itself and a path outside home.
  const Case cases[] = {
      {home / "sessions/2026/12/16/a.jsonl", TreeEntry::kLog},
      {home / "archived_sessions/c.jsonl", TreeEntry::kLog},  // through a linked root
      {home / "sessions/linked.jsonl", TreeEntry::kNotAFile},
      {home / "sessions/fifo.jsonl", TreeEntry::kNotAFile},
      {home / "sessions/2026/linked/12/16/d.jsonl", TreeEntry::kNotInTree},
      {home / "sessions/2026/12/16/gone.jsonl", TreeEntry::kNotInTree},
      {home / "sessions/2026/12/16/a.jsonl/x.jsonl", TreeEntry::kNotInTree},
      {home / "sessions", TreeEntry::kNotInTree},
      {dir / "outside/12/16/d.jsonl", TreeEntry::kNotInTree},
  };
  for (const Case& c : cases) EXPECT_EQ(tree_entry(home, c.path), c.entry) << c.path;
  // Only a.jsonl and c.jsonl are listed, and tree_entry agrees on both.
  const std::vector<std::filesystem::path> listed = list_session_log_files(home);
  EXPECT_EQ(listed.size(), 2u);
  for (const auto& path : listed) EXPECT_EQ(tree_entry(home, path), TreeEntry::kLog) << path;
}

// A folder that cannot be read is passed over and named; its siblings are listed. A root that
// is not there is no error.
TEST(DiscoveryTest, UnreadableFolderIsPassedOverAndNamed) {
  TempDir dir;
  testing::where_modes_bind(dir.path(), [&] {
    write_file(dir / "sessions/ok/a.jsonl", "");
    write_file(dir / "sessions/locked/b.jsonl", "");
    // Removing every permission takes away the owner's read and search rights on that one folder.
    std::filesystem::permissions(dir / "sessions/locked", std::filesystem::perms::none);
    SessionLogListing listing = list_session_logs(dir.path());
    EXPECT_EQ(relative({listing.files.begin(), listing.files.end()}, dir.path()),
              std::vector<std::string>{"sessions/ok/a.jsonl"});
    // The message names the folder's full path and carries the operating system's error text.
    EXPECT_EQ(listing.unreadable_folders,
              std::vector<std::string>{"无法读取 " + (dir / "sessions/locked").string() +
                                       "：Permission denied (os error 13)"});
    // Access is given back before the test ends; without it the locked folder and its file could
    // not be removed.
    std::filesystem::permissions(dir / "sessions/locked", std::filesystem::perms::owner_all);
  });
}

}  // namespace
}  // namespace zorvane::ingest
