// A stand-in for `codex app-server`: a shell script that records the pid of its process group,
// leaves a grandchild running (as the real server does), reads the three request lines, prints
// canned output and then either keeps running or exits. Thread-compatible.
#ifndef ZORVANE_TESTS_QUOTA_FAKE_APP_SERVER_H_
#define ZORVANE_TESTS_QUOTA_FAKE_APP_SERVER_H_

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/process/process_group_testing.h"
#include "testing/testing.h"

namespace zorvane::testing {

class FakeAppServer {
 public:
  enum class After { kKeepRunning, kExit };

  // `output`: the exact bytes printed after the requests were read.
  FakeAppServer(const std::string& output, After after, bool read_requests = true) {
    write_file(dir_ / "output", output);
    std::string script =
        "#!/bin/sh\n"
        "dir=$(dirname \"$0\")\n"
        "echo $$ > \"$dir/pid\"\n"
        "sleep 300 >/dev/null &\n";
    if (read_requests) script += "head -n 3 > \"$dir/received\"\n";
    script += "cat \"$dir/output\"\n";
    if (after == After::kKeepRunning) script += "exec sleep 300\n";  // output stays open
    write_file(path(), script);
    std::filesystem::permissions(path(), std::filesystem::perms::owner_all);
  }

  std::filesystem::path path() const { return dir_ / "codex"; }
  std::string received() const { return read_file(dir_ / "received"); }
  pid_t group() const {
    std::string text = read_file(dir_ / "pid");
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
  }
  bool started() const { return std::filesystem::exists(dir_ / "pid"); }

  // Whether every process of the server's group is gone (killed ones may take a moment).
  bool group_gone() const {
    pid_t pgid = group();
    return pgid > 0 && group_empties(pgid);
  }

 private:
  TempDir dir_;
};

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_QUOTA_FAKE_APP_SERVER_H_
