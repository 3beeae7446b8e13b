#include "platform/process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "util/file_io.h"
#include "util/os_error.h"

extern char** environ;

namespace zorvane::platform {
namespace {

// posix_spawn's file actions and attributes, released on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    attr_ok_ = posix_spawnattr_init(&attr_) == 0;
  }
  ~SpawnSetup() {
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
    if (attr_ok_) posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool ok() const { return actions_ok_ && attr_ok_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
  bool actions_ok_ = false;
  bool attr_ok_ = false;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return make_error(last_os_error_text());
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Configures the child: own process group, default signal dispositions and an empty mask
// (an ignored SIGPIPE would otherwise be inherited across exec), and its three standard
// streams. The pipe ends are O_CLOEXEC; dup2 onto 0/1 clears that flag on the copies only.
int configure(SpawnSetup& setup, int child_stdin, int child_stdout) {
  int rc = posix_spawnattr_setpgroup(setup.attr(), 0);
  if (rc != 0) return rc;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  rc = posix_spawnattr_setsigdefault(setup.attr(), &defaults);
  if (rc != 0) return rc;
  sigset_t empty;
  sigemptyset(&empty);
  rc = posix_spawnattr_setsigmask(setup.attr(), &empty);
  if (rc != 0) return rc;
  rc = posix_spawnattr_setflags(
      setup.attr(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (rc != 0) return rc;

  if (child_stdin >= 0) {
    rc = posix_spawn_file_actions_adddup2(setup.actions(), child_stdin, STDIN_FILENO);
  } else {
    rc = posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (rc != 0) return rc;
  if (child_stdout >= 0) {
    rc = posix_spawn_file_actions_adddup2(setup.actions(), child_stdout, STDOUT_FILENO);
  } else {
    rc = posix_spawn_file_actions_addopen(setup.actions(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (rc != 0) return rc;
  return posix_spawn_file_actions_addopen(setup.actions(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
}

// The groups of the children not yet reaped. A group leaves before its leader is reaped, so
// every id here still names the group it was added for (an unreaped leader keeps its pid and
// group id from reuse).
struct LiveGroups {
  std::mutex mu;
  std::vector<pid_t> groups;  // guarded by mu
  bool ended = false;         // guarded by mu
};

LiveGroups& live_groups() {
  static LiveGroups* groups = new LiveGroups();  // never destroyed: used until _Exit
  return *groups;
}

void forget_group(pid_t group) {
  LiveGroups& live = live_groups();
  std::lock_guard<std::mutex> lock(live.mu);
  live.groups.erase(std::remove(live.groups.begin(), live.groups.end(), group), live.groups.end());
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> ChildProcess::spawn(const SpawnOptions& options) {
  Pipe in_pipe;
  Pipe out_pipe;
  if (options.pipe_stdin) {
    ZV_ASSIGN_OR_RETURN(in_pipe, make_pipe());
  }
  if (options.pipe_stdout) {
    ZV_ASSIGN_OR_RETURN(out_pipe, make_pipe());
  }

  SpawnSetup setup;
  if (!setup.ok()) return os_error(ENOMEM);
  int rc = configure(setup, in_pipe.read.get(), out_pipe.write.get());
  if (rc != 0) return os_error(rc);

  std::string program = options.executable.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  std::vector<std::string> arguments = options.arguments;
  for (std::string& arg : arguments) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  {
    // Held across the spawn, so that a child is either known to end_child_groups or never born.
    LiveGroups& live = live_groups();
    std::lock_guard<std::mutex> lock(live.mu);
    if (live.ended) return os_error(ECANCELED);
    rc = posix_spawn(&pid, program.c_str(), setup.actions(), setup.attr(), argv.data(), environ);
    if (rc != 0) return os_error(rc);
    live.groups.push_back(pid);
  }

  std::unique_ptr<ChildProcess> child(new ChildProcess());
  child->pid_ = pid;
  child->stdin_ = std::move(in_pipe.write);
  child->stdout_ = std::move(out_pipe.read);
  // The child's ends close here, when the pipes go out of scope, so that this side sees the
  // end of the output once the child (and everything it started) is gone.
  return child;
}

ChildProcess::~ChildProcess() { kill_group_and_wait(); }

Status ChildProcess::write_stdin(std::string_view data) {
  if (!stdin_.valid()) return os_error(EBADF);
  return write_all(stdin_.get(), data);
}

int ChildProcess::kill_group_and_wait() {
  if (reaped_ || pid_ <= 0) return -1;
  // The child is not reaped yet, so its pid (the group's id) cannot have been reused.
  forget_group(pid_);
  ::kill(-pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return status;
}

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
  });
}

void end_child_groups() {
  LiveGroups& live = live_groups();
  std::lock_guard<std::mutex> lock(live.mu);
  live.ended = true;
  for (pid_t group : live.groups) ::kill(-group, SIGKILL);
}

}  // namespace zorvane::platform
