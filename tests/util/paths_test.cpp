/*
 * Checks that folder lookups follow the environment: an absolute XDG or home variable replaces the
 * default built from HOME, a relative one is ignored, and an empty one counts as unset. The
 * program file lookup is checked against the kernel's link for the running process.
 */
#include "util/paths.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace zorvane::paths {
namespace {

using testing::ScopedEnv;
TEST(PathsTest, FoldersFollowTheEnvironment) {
  ScopedEnv home("HOME", "/home/ann");
  {
    // std::nullopt unsets the variable, so each folder comes from HOME.
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv codex("CODEX_HOME", std::nullopt);
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(*app_data_dir(), "/home/ann/.local/share/cn.pellora.zorvane");
    EXPECT_EQ(*config_dir(), "/home/ann/.config");
    EXPECT_EQ(*codex_home(), "/home/ann/.codex");
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "/data");
    // A relative path is ignored, so the cache falls back to HOME.
    ScopedEnv cache("XDG_CACHE_HOME", "relative/ignored");
    ScopedEnv codex("CODEX_HOME", "/work/codex");
    ScopedEnv config("XDG_CONFIG_HOME", "/conf");
    EXPECT_EQ(*app_data_dir(), "/data/cn.pellora.zorvane");
    EXPECT_EQ(*config_dir(), "/conf");
    EXPECT_EQ(*cache_dir(), "/home/ann/.cache");
    EXPECT_EQ(*codex_home(), "/work/codex");
  }
  {
    // An empty value counts as unset.
    ScopedEnv codex("CODEX_HOME", "");
    EXPECT_EQ(*codex_home(), "/home/ann/.codex");
  }
}

TEST(PathsTest, RunningProgramFileIsThisProcessFile) {
  Result<std::filesystem::path> program = running_program_file();
  ASSERT_TRUE(program.ok()) << program.error().message;
  // Comparing with the canonical target of /proc/self/exe ties this test to Linux.
  EXPECT_EQ(*program, std::filesystem::canonical("/proc/self/exe"));
}

}  // namespace
}  // namespace zorvane::paths
