/*
 * Tests starting a shell child through ChildProcess::spawn: piping its stdin and stdout, the error
 * text of a failed start, running the child as leader of its own process group, and ending that
 * group in three ways (kill_group_and_wait, the destructor, or end_child_groups for all live
 * groups at once). Also tests SIGPIPE handling on both sides of the pipe. The helpers start
 * `/bin/sh -c` with a script and read the child's stdout either to end of file or for one line.
 * The group tests wait for a "ready" line first, so the background processes exist before the
 * group is counted or killed.
 */
#include "platform/process/child_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process/process_group_testing.h"

namespace zorvane::platform {
namespace {

// On a failed spawn this records a test failure carrying the spawn error's message and returns
// null, so every caller checks the pointer with ASSERT_TRUE before using it.
std::unique_ptr<ChildProcess> start_shell(const std::string& script) {
  SpawnOptions options;
  options.executable = "/bin/sh";
  options.arguments = {"-c", script};
  auto child = ChildProcess::spawn(options);
  EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.error().message);
  // Calling value() on the moved result moves the owned ChildProcess out of it.
  return child.ok() ? std::move(child).value() : nullptr;
}

// Everything the child writes until the end of its output.
std::string read_all(UniqueFd& fd) {
  // The loop ends when read returns 0, meaning every writer has closed the pipe, or -1 on an
  // error; in both cases the text read so far is returned with no error reported.
  std::string out;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(fd.get(), buffer, sizeof buffer)) > 0) out.append(buffer, n);
  return out;
}

// Reads one byte per call so that nothing past the newline is taken from the pipe. Returns the
// line without its newline, or a partial line if end of file or an error comes first.
std::string read_line(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

using testing::count_group_members;
using testing::group_empties;

TEST(ChildProcess, PipesInputAndOutput) {
  // The script answers on stdout and then writes to stderr; the exact comparison below shows that
  // stderr output does not reach the stdout pipe.
  auto child = start_shell("read line; echo \"got:$line\"; echo oops >&2");
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->write_stdin("hello\n").ok());
  UniqueFd out = child->take_stdout();
  // read_all returns only after the shell exits and its stdout closes, so the child may already be
  // dead when the group is killed.
  EXPECT_EQ(read_all(out), "got:hello\n");
  // Either outcome is accepted: the shell may have exited on its own before the kill, or been
  // killed by it.
  int status = child->kill_group_and_wait();
  EXPECT_TRUE(WIFEXITED(status) || WIFSIGNALED(status));
  // Once the child has been reaped, a second call does nothing and returns -1.
  EXPECT_EQ(child->kill_group_and_wait(), -1);  // once only
}

TEST(ChildProcess, MissingExecutableIsTheSystemText) {
  SpawnOptions options;
  options.executable = "/nonexistent/codex";
  auto child = ChildProcess::spawn(options);
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error().message, "No such file or directory (os error 2)");
}

TEST(ChildProcess, RunsInItsOwnGroupAndTheGroupKillEndsGrandchildren) {
  // Two background sleeps join the shell's process group, so together with the shell the group
  // holds at least three live members.
  auto child = start_shell("sleep 300 & sleep 300 & echo ready; wait");
  ASSERT_TRUE(child);
  // release() takes the raw descriptor out of the UniqueFd, so it is not closed here, and the read
  // can finish before the group is killed.
  EXPECT_EQ(read_line(child->take_stdout().release()), "ready");
  pid_t pgid = child->pid();
  // A pid equal to its own group id means the child leads a new group, and that group differs from
  // the test process's group.
  EXPECT_EQ(getpgid(child->pid()), child->pid());
  EXPECT_NE(getpgid(child->pid()), getpgrp());
  EXPECT_GE(count_group_members(pgid), 3);
  child->kill_group_and_wait();
  // Polls for up to 10 s, because killed processes leave /proc only after a delay.
  EXPECT_TRUE(group_empties(pgid));
}

TEST(ChildProcess, DestructorKillsAndReapsTheGroup) {
  pid_t pgid = 0;
  {
    // Leaving this scope destroys the child, and its destructor must kill and reap the whole
    // group, background sleep included.
    auto child = start_shell("sleep 300 & echo ready; wait");
    ASSERT_TRUE(child);
    UniqueFd out = child->take_stdout();
    EXPECT_EQ(read_line(out.get()), "ready");
    // The group id is saved here because it is still needed after the object is destroyed.
    pgid = child->pid();
  }
  EXPECT_TRUE(group_empties(pgid));
}

TEST(ChildProcess, WriteToAGoneChildIsAnErrorNotADeath) {
  // With SIGPIPE at its default action, a write to a pipe with no reader would end the whole test
  // binary instead of returning EPIPE.
  ignore_sigpipe();
  auto child = start_shell("exit 0");
  ASSERT_TRUE(child);
  child->kill_group_and_wait();
  // The shell has exited and been reaped, so nothing reads its stdin pipe any more.
  Status written = child->write_stdin("{\"id\":0}\n");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "Broken pipe (os error 32)");
}

TEST(ChildProcess, ChildGetsTheDefaultSigpipeBack) {
  ignore_sigpipe();
  // exec replaces the shell with sleep under the same pid, so the /proc status read below belongs
  // to the program that inherited the signal dispositions.
  auto child = start_shell("echo ready; exec sleep 300");
  ASSERT_TRUE(child);
  UniqueFd out = child->take_stdout();
  EXPECT_EQ(read_line(out.get()), "ready");
  // After the exec the child is `sleep`; its ignored-signal mask must not hold SIGPIPE.
  std::string status_text;
  // Up to 200 tries 10 ms apart, about 2 s in all, until the process name shows that the exec has
  // happened.
  for (int attempt = 0; attempt < 200; ++attempt) {
    std::ifstream in("/proc/" + std::to_string(child->pid()) + "/status");
    std::stringstream buffer;
    buffer << in.rdbuf();
    status_text = buffer.str();
    if (status_text.find("Name:\tsleep") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // SigIgn is a hexadecimal mask in which bit n-1 stands for signal n; 16 hex digits cover 64
  // signals.
  size_t at = status_text.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos);
  unsigned long long ignored = std::stoull(status_text.substr(at + 8, 16), nullptr, 16);
  // The parent ignores SIGPIPE, yet the child must run with SIGPIPE not ignored.
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u);
  child->kill_group_and_wait();
}

TEST(ChildProcess, WithoutPipesTheStreamsAreNull) {
  SpawnOptions options;
  options.executable = "/bin/sh";
  options.arguments = {"-c", "cat"};  // reads /dev/null: ends at once
  // With both pipes off, the child has no stdin descriptor (a negative value), there is no stdout
  // to take, and write_stdin must fail rather than write anywhere.
  options.pipe_stdin = false;
  options.pipe_stdout = false;
  auto child = ChildProcess::spawn(options);
  ASSERT_TRUE(child.ok());
  EXPECT_LT((*child)->stdin_fd(), 0);
  EXPECT_FALSE((*child)->take_stdout().valid());
  EXPECT_FALSE((*child)->write_stdin("x").ok());
}

// The way out of the program: children whose owners still wait on them (a query that never got
// its answer) end with everything they started, and none starts after. In a child process of
// the test, since no child can be started there afterwards.
TEST(ChildProcessDeathTest, EndChildGroupsEndsEveryLiveGroupAndStartsNoMore) {
  // The threadsafe style re-runs the test binary for the death test instead of forking the current
  // process with its threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each failing step inside the death test exits with its own code, 2 to 7, so a non-zero exit
  // names the step that failed; _Exit skips destructors and atexit handlers.
  EXPECT_EXIT(
      {
        auto first = start_shell("sleep 300 & sleep 300 & echo ready; wait");
        auto second = start_shell("sleep 300 & echo ready; wait");
        if (!first || !second) std::_Exit(2);
        if (read_line(first->take_stdout().release()) != "ready") std::_Exit(3);
        if (read_line(second->take_stdout().release()) != "ready") std::_Exit(3);
        if (count_group_members(first->pid()) < 3) std::_Exit(4);
        end_child_groups();
        if (!group_empties(first->pid()) || !group_empties(second->pid())) {
          std::_Exit(5);
        }
        SpawnOptions options;
        options.executable = "/bin/sh";
        auto late = ChildProcess::spawn(options);
        if (late.ok() || late.error().message != "Operation canceled (os error 125)") std::_Exit(6);
        // The owners still reap their children as before.
        if (first->kill_group_and_wait() < 0 || first->kill_group_and_wait() != -1) std::_Exit(7);
        end_child_groups();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zorvane::platform
