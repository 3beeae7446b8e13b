/*
 * Implements the shared test helpers on Linux interfaces: a mkdtemp folder removed with its
 * contents, an environment override undone on destruction, paths read from variables that
 * test_env.cpp sets, and descriptor counts read from /proc/self/fd. eventually polls a condition
 * until a deadline. run_process spawns argv with stdin, stdout and stderr on pipes, lays the extra
 * environment entries over the inherited ones, and pumps all three pipes with poll until both
 * outputs close before reaping the child. run_driver only puts the driver's path in front of the
 * arguments.
 */
#include "testing/testing.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

// The environment this process runs with, copied as the base of the child's in run_process.
extern char** environ;

namespace zorvane::testing {

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::filesystem::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::string pattern = (base / "zorvane-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in the buffer itself, so pattern holds the created folder's path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing; a failed removal leaves the folder
  // behind.
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
  // The old value is copied before setenv or unsetenv can change the storage that getenv pointed
  // into.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

namespace {
// test_env.cpp, linked into every test executable, sets these before any test runs.
std::filesystem::path env_path(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable gives an empty path.
  return value != nullptr ? value : "";
}
}  // namespace

std::filesystem::path fixtures_dir() { return env_path("ZORVANE_FIXTURES"); }

std::filesystem::path source_dir() { return env_path("ZORVANE_SOURCE_DIR"); }

size_t open_descriptors_on(const std::filesystem::path& path) {
  std::error_code error;
  // Resolving links here makes target comparable with the kernel's link texts, which name resolved
  // paths. For a folder, "/" is added before matching, so a sibling such as "dir2" does not count
  // for "dir".
  const std::string target = std::filesystem::weakly_canonical(path, error).string();
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    // Entries whose link cannot be read, such as a descriptor closed while iterating, are skipped.
    // A later successful read clears error again.
    const std::string link = std::filesystem::read_symlink(entry.path(), error).string();
    if (error) continue;
    if (link == target || link.starts_with(target + "/")) ++count;
  }
  return count;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(step);
  }
  // One last check after the deadline, so a condition that turned true during the final sleep
  // still counts; with a zero timeout the condition is asked exactly once.
  return condition();
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  // Missing parent folders are created first, and create_directories throws if it cannot create
  // them.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

void append_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << content;
  out.flush();
}

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input,
                          const std::vector<std::string>& env) {
  ProcessResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 leaves the new descriptors 0, 1 and 2 open across exec, while the O_CLOEXEC originals
  // close in the child.
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  for (const auto& extra : env) {
    // The key keeps its '=', so "A=1" replaces an inherited "A=..." but not "AB=...".
    std::string key = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env_strings, [&](const std::string& s) { return s.rfind(key, 0) == 0; });
    env_strings.push_back(extra);
  }
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  pid_t pid;
  // posix_spawn does not search PATH, so argv[0] must be a path; an unset ZORVANE_DRIVER gives an
  // empty one and this "spawn failed" result.
  int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's pipe ends, so reads see end of file once the child's side is
  // closed.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    result.err = "spawn failed";
    return result;
  }
  // Feed stdin and drain both outputs together so no pipe fills up.
  size_t written = 0;
  int in_fd = in_pipe[1];
  // With no input, stdin is closed at once and the child reads end of file immediately.
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    // Non-blocking, so writing the rest of a large input never stalls while the child waits for
    // its full output pipes to be read.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  bool out_open = true, err_open = true;
  char buf[65536];
  while (out_open || err_open || in_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (poll(fds, n, -1) < 0) break;
    for (int k = 0; k < n; ++k) {
      if (fds[k].revents == 0) continue;
      if (fds[k].fd == in_fd) {
        ssize_t w = write(in_fd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A short write only advances written. A failed write, or the whole input sent, closes
        // stdin.
        if (w < 0 || written == input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      ssize_t r = read(fds[k].fd, buf, sizeof buf);
      bool is_out = fds[k].fd == out_pipe[0];
      // A read of 0 is end of file; it and an error both stop polling that pipe.
      if (r <= 0) {
        (is_out ? out_open : err_open) = false;
      } else {
        (is_out ? result.out : result.err).append(buf, static_cast<size_t>(r));
      }
    }
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal reports -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ProcessResult run_driver(const std::vector<std::string>& args, const std::string& input,
                         const std::vector<std::string>& env) {
  std::vector<std::string> argv{env_path("ZORVANE_DRIVER").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, input, env);
}

}  // namespace zorvane::testing
