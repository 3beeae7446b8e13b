/*
 * Tests start at logon. entry_text builds a desktop entry whose Exec line quotes the program.
 * sync_autostart writes that entry when enabled and removes it when disabled, in a folder taken
 * from a Location or derived from XDG_CONFIG_HOME and HOME. The AutostartHome fixture points HOME
 * at a temporary folder and unsets XDG_CONFIG_HOME, so the default path lies inside it. The tests
 * check folder modes, that no temporary file is left behind, error texts with the system cause,
 * concurrent writers in threads and processes, and a deleted program file, using helper programs
 * named by the ZORVANE_AUTOSTART_* macros.
 */
#include "platform/autostart/autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/testing.h"

namespace zorvane::platform::autostart {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// The whole expected file for one Exec value; tests compare entries byte for byte.
std::string expected_entry(std::string_view exec) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Zorvane\n"
         "Exec=" +
         std::string(exec) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

TEST(AutostartEntry, QuotesTheProgramByTheDesktopEntryRules) {
  struct Case {
    const char* program;
    const char* exec;
  };
  // '%' is doubled to "%%". A real newline in the path becomes the two characters backslash and n,
  // as the raw string in the newline case shows.
  const Case cases[] = {
      {"/opt/zorvane/zorvane", R"("/opt/zorvane/zorvane" --autostart)"},
      {"/home/a b/My Apps/zorvane", R"("/home/a b/My Apps/zorvane" --autostart)"},
      // Inside the quotes '"', '`', '$' and '\' take a backslash; the file's string escape then
      // doubles every backslash.
      {"/x/\"q\"/z", R"("/x/\\"q\\"/z" --autostart)"},
      {"/x/$HOME/`id`/z", R"("/x/\\$HOME/\\`id\\`/z" --autostart)"},
      {"/x/back\\slash/z", R"("/x/back\\\\slash/z" --autostart)"},
      {"/x/100%/z", R"("/x/100%%/z" --autostart)"},
      {"/x/line\nbreak/z", R"("/x/line\nbreak/z" --autostart)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(entry_text(c.program), expected_entry(c.exec));
  }
}

// Keeps only the permission bits, so file-type bits stay out of the comparison. A failed stat is
// reported and yields 0 from the zeroed struct.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// A temporary home with XDG_CONFIG_HOME unset, so the entry goes to ~/.config/autostart.
class AutostartHome : public ::testing::Test {
 protected:
  fs::path config() const { return home_.path() / ".config"; }
  fs::path entry() const { return config() / "autostart" / "zorvane.desktop"; }
  // The entry for this process's own executable; the tests expect sync_autostart without a
  // Location to write exactly this.
  std::string own_entry() const { return entry_text(fs::read_symlink("/proc/self/exe")); }

  TempDir home_;
  // Members start in declaration order, so home_ exists before HOME is pointed at it. The nullopt
  // below unsets XDG_CONFIG_HOME for the fixture's life.
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_env_{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(AutostartHome, EnableCreatesAPrivateConfigFolderAndWritesTheEntry) {
  ASSERT_TRUE(sync_autostart(true).ok());
  EXPECT_EQ(mode_of(config()), 0700u);
  EXPECT_EQ(testing::read_file(entry()), own_entry());
  // The temporary file of the atomic write is gone.
  EXPECT_EQ(names_in(config() / "autostart"), std::vector<std::string>{"zorvane.desktop"});
}

TEST_F(AutostartHome, EnableAndDisableTable) {
  struct Step {
    const char* what;
    std::optional<std::string> before;  // the entry's content beforehand; none: no entry
    bool enabled;
    bool entry_after;
  };
  const std::string disabled_by_session =
      "[Desktop Entry]\nType=Application\nName=Zorvane\nExec=zorvane\n"
      "X-GNOME-Autostart-enabled=false\n";
  // The marker-false step shows that enabling rewrites an existing entry whose content differs.
  const Step steps[] = {
      {"disable with nothing there", std::nullopt, false, false},
      {"enable", std::nullopt, true, true},
      {"enable again", own_entry(), true, true},
      {"enable over a marker set to false", disabled_by_session, true, true},
      {"disable removes the entry", own_entry(), false, false},
      {"disable again", std::nullopt, false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Each step first deletes the entry and plants `before` if given, so no step depends on the
    // one before it.
    fs::remove(entry());
    if (step.before) {
      fs::create_directories(entry().parent_path());
      testing::write_file(entry(), *step.before);
    }
    Status status = sync_autostart(step.enabled);
    ASSERT_TRUE(status.ok()) << status.error().message;
    EXPECT_EQ(fs::exists(entry()), step.entry_after);
    if (step.entry_after) {
      EXPECT_EQ(testing::read_file(entry()), own_entry());
    }
  }
}

TEST_F(AutostartHome, DisableWithoutAnyConfigFolderSucceedsAndCreatesNothing) {
  ASSERT_TRUE(sync_autostart(false).ok());
  EXPECT_FALSE(fs::exists(config()));
}

TEST_F(AutostartHome, XdgConfigHomeIsUsedOnlyWhenAbsolute) {
  {
    // An absolute XDG_CONFIG_HOME replaces ~/.config as the base.
    ScopedEnv absolute("XDG_CONFIG_HOME", (home_.path() / "elsewhere").string());
    ASSERT_TRUE(sync_autostart(true).ok());
    EXPECT_TRUE(fs::exists(home_.path() / "elsewhere" / "autostart" / "zorvane.desktop"));
    EXPECT_FALSE(fs::exists(entry()));
  }
  // A relative value is ignored, and the entry goes back under HOME.
  ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
  ASSERT_TRUE(sync_autostart(true).ok());
  EXPECT_TRUE(fs::exists(entry()));
}

TEST_F(AutostartHome, FailuresCarryTheirTextAndTheSystemsCause) {
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool enabled;
    const char* error;
  };
  // A file in place of ~/.config gives errno 20 (ENOTDIR). A folder in the entry's place gives
  // errno 21 (EISDIR) for both writing and removing. Each operation has its own fixed prefix
  // before the system text.
  const Case cases[] = {
      {"a file where ~/.config should be", [&] { testing::write_file(config(), "x"); }, true,
       "无法打开登录启动项：Not a directory (os error 20)"},
      {"a folder in the entry's place (enable)", [&] { fs::create_directories(entry()); }, true,
       "无法写入登录启动项：Is a directory (os error 21)"},
      {"a folder in the entry's place (disable)", [&] { fs::create_directories(entry()); }, false,
       "无法移除登录启动项：Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears whatever the previous case planted.
    fs::remove_all(config());
    c.plant();
    Status status = sync_autostart(c.enabled);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, c.error);
  }
  // The failed write left no temporary file behind.
  EXPECT_EQ(names_in(config() / "autostart"), std::vector<std::string>{"zorvane.desktop"});
}

TEST(AutostartLocation, WritesForAGivenProgramAndFolder) {
  TempDir dir;
  const Location location{dir / "deep" / "autostart", "/opt/My Zorvane/zorvane"};
  ASSERT_TRUE(sync_autostart(true, location).ok());
  EXPECT_EQ(testing::read_file(location.folder / "zorvane.desktop"),
            expected_entry(R"("/opt/My Zorvane/zorvane" --autostart)"));
  EXPECT_EQ(mode_of(dir / "deep"), 0700u);
  ASSERT_TRUE(sync_autostart(false, location).ok());
  EXPECT_FALSE(fs::exists(location.folder / "zorvane.desktop"));
}

// Two windows that reload at once sync the entry at the same moment; every writer must succeed
// and leave the whole entry and nothing else behind.
TEST(AutostartConcurrency, WritersOnManyThreadsNeverCollide) {
  TempDir dir;
  const Location location{dir / "autostart", "/opt/zorvane/zorvane"};
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::atomic<int> ready{0};
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread counts itself in and spins until all eight have arrived, so their writes
    // overlap. Each thread writes only its own failures slot, so no lock is needed, and stops at
    // its first failure.
    writers.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kRounds && failures[t].empty(); ++i) {
        Status status = sync_autostart(true, location);
        if (!status.ok()) failures[t] = status.error().message;
      }
    });
  }
  for (std::thread& w : writers) w.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(testing::read_file(location.folder / "zorvane.desktop"),
            expected_entry(R"("/opt/zorvane/zorvane" --autostart)"));
  EXPECT_EQ(names_in(location.folder), std::vector<std::string>{"zorvane.desktop"});
}

TEST(AutostartConcurrency, WritersInManyProcessesNeverCollide) {
  TempDir dir;
  const fs::path folder = dir / "autostart";
  constexpr int kProcesses = 6;
  std::vector<std::thread> runners;
  std::vector<testing::ProcessResult> results(kProcesses);
  for (int p = 0; p < kProcesses; ++p) {
    // Each runner thread blocks on one child process. The loop program runs 300 rounds and prints
    // "ok" only if every round succeeded.
    runners.emplace_back([&, p] {
      results[p] = testing::run_process(
          {ZORVANE_AUTOSTART_SYNC_LOOP, folder.string(), "/opt/zorvane/zorvane", "300"});
    });
  }
  for (std::thread& r : runners) r.join();
  for (const testing::ProcessResult& r : results) {
    EXPECT_EQ(r.out, "ok\n") << r.err;
    EXPECT_EQ(r.exit_code, 0);
  }
  EXPECT_EQ(testing::read_file(folder / "zorvane.desktop"),
            expected_entry(R"("/opt/zorvane/zorvane" --autostart)"));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"zorvane.desktop"});
}

TEST(AutostartProgram, RefusesAProgramFileDeletedSinceTheStart) {
  TempDir dir;
  const fs::path copy = dir / "zorvane copy";
  fs::copy_file(ZORVANE_AUTOSTART_PROBE, copy);
  // The copy deletes its own file before syncing, with HOME in the temporary folder and
  // XDG_CONFIG_HOME empty. It must report ENOENT and write no entry.
  testing::ProcessResult run = testing::run_process(
      {copy.string()}, "", {"HOME=" + dir.path().string(), "XDG_CONFIG_HOME="});
  EXPECT_EQ(run.out, "无法定位当前 Zorvane程序：No such file or directory (os error 2)\n")
      << run.err;
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(dir / ".config" / "autostart" / "zorvane.desktop"));
}

TEST(AutostartProgram, RunningProgramIsThisProcessFile) {
  Result<fs::path> program = running_program();
  ASSERT_TRUE(program.ok());
  // The result equals the symlink-resolved path of /proc/self/exe.
  EXPECT_EQ(*program, fs::canonical("/proc/self/exe"));
}

}  // namespace
}  // namespace zorvane::platform::autostart
