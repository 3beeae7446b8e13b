// Child processes with piped standard input and output, each in a process group of its own.
//
// A child is started with posix_spawn as the leader of a new process group, so that the whole
// tree it starts (wrappers start the real program, servers start helpers) can be ended with one
// signal to the group. Every ChildProcess is reaped: `kill_group_and_wait` sends SIGKILL to the
// group and waits for the child; the destructor does the same when the owner did not. The groups
// of the children still running are known process-wide, so that the program's way out can end
// them all (`end_child_groups`) while their owners still wait on them.
//
// Thread-compatible: one owner uses a ChildProcess; its output pipe end may be handed to another
// thread with `take_stdout`. `spawn` and `end_child_groups` are thread-safe.
#ifndef ZORVANE_PLATFORM_PROCESS_CHILD_PROCESS_H_
#define ZORVANE_PLATFORM_PROCESS_CHILD_PROCESS_H_

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/file_io.h"
#include "util/result.h"

namespace zorvane::platform {

struct SpawnOptions {
  std::filesystem::path executable;
  std::vector<std::string> arguments;  // after argv[0], which is the executable's path
  bool pipe_stdin = true;
  bool pipe_stdout = true;
  // Standard error always goes to /dev/null. Environment and working folder are inherited.
};

class ChildProcess {
 public:
  // Starts the child. The error is the system's text ("... (os error N)"), including a
  // failed exec (posix_spawn reports it), and ECANCELED's once `end_child_groups` has run.
  static Result<std::unique_ptr<ChildProcess>> spawn(const SpawnOptions& options);

  ~ChildProcess();  // kills the group and reaps the child unless already done
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Also the id of the child's process group.
  pid_t pid() const { return pid_; }

  // This side's pipe ends; invalid once taken or when the pipe was not asked for.
  UniqueFd take_stdout() { return std::move(stdout_); }
  int stdin_fd() const { return stdin_.get(); }

  // Writes all of `data` to the child's input. Error: the system's text (EPIPE when the child
  // has gone, since SIGPIPE is ignored; see ignore_sigpipe).
  Status write_stdin(std::string_view data);

  // SIGKILL to the whole group (a group that is already gone is no error), then waitpid for
  // the child. Answers the wait status, or -1 when the child was already reaped. Idempotent.
  int kill_group_and_wait();

 private:
  ChildProcess() = default;

  pid_t pid_ = -1;
  bool reaped_ = false;
  UniqueFd stdin_;
  UniqueFd stdout_;
};

// Ignores SIGPIPE for the whole process (once), so a write to a closed pipe fails with EPIPE
// instead of ending the program. Children started here get the default disposition back.
void ignore_sigpipe();

// SIGKILL to the group of every ChildProcess not yet reaped, and no child started after it: for
// the program's way out, which must not wait for the threads that wait on a child that never
// answers. Safe to call more than once and from any thread, but not from a signal handler.
void end_child_groups();

}  // namespace zorvane::platform

#endif  // ZORVANE_PLATFORM_PROCESS_CHILD_PROCESS_H_
