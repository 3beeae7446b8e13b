// Helpers shared by the tests: temporary folders, fixture paths, small file utilities,
// and running the headless driver. Thread-compatible.
#ifndef ZORVANE_TESTS_TESTING_TESTING_H_
#define ZORVANE_TESTS_TESTING_TESTING_H_

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets (or, given nullopt, unsets) an environment variable and puts the old value back when it
// goes out of scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Whether `condition` holds within `timeout`, asked every `step`: a test waits for the state it
// needs, never for a time it hopes is long enough.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step = std::chrono::milliseconds(20));

// tests/fixtures in the repository (ZORVANE_FIXTURES, set by test_env.cpp).
std::filesystem::path fixtures_dir();
// The repository's root (ZORVANE_SOURCE_DIR, set by test_env.cpp).
std::filesystem::path source_dir();

std::string read_file(const std::filesystem::path& path);
// How many of this process's descriptors are open on `path` (symbolic links in it resolved),
// or on anything under it when it is a folder, as /proc/self/fd tells.
size_t open_descriptors_on(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);
void append_file(const std::filesystem::path& path, const std::string& content);

struct ProcessResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};
// Runs `argv` (argv[0] a path) with `input` on stdin; `env` entries "K=V" are added to the
// environment. Waits for it to end.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input = "",
                          const std::vector<std::string>& env = {});
// Runs zorvane-driver (ZORVANE_DRIVER, set by test_env.cpp in tests built with DRIVER) with
// `args`.
ProcessResult run_driver(const std::vector<std::string>& args, const std::string& input = "",
                         const std::vector<std::string>& env = {});

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_TESTING_TESTING_H_
