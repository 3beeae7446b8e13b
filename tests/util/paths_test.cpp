#include "util/paths.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace zorvane::paths {
namespace {

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PathsTest, FoldersFollowTheEnvironment) {
  ScopedEnv home("HOME", "/home/ann");
  {
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv codex("CODEX_HOME", nullptr);
    EXPECT_EQ(*app_data_dir(), "/home/ann/.local/share/cn.pellora.zorvane");
    EXPECT_EQ(*codex_home(), "/home/ann/.codex");
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "/data");
    ScopedEnv cache("XDG_CACHE_HOME", "relative/ignored");
    ScopedEnv codex("CODEX_HOME", "/work/codex");
    EXPECT_EQ(*app_data_dir(), "/data/cn.pellora.zorvane");
    EXPECT_EQ(*cache_dir(), "/home/ann/.cache");
    EXPECT_EQ(*codex_home(), "/work/codex");
  }
  {
    ScopedEnv codex("CODEX_HOME", "");
    EXPECT_EQ(*codex_home(), "/home/ann/.codex");
  }
}

}  // namespace
}  // namespace zorvane::paths
