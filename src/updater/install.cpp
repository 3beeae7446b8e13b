#include "updater/install.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "updater/download.h"
#include "updater/messages.h"
#include "updater/private_folder.h"
#include "updater/update_profile.h"
#include "util/file_io.h"
#include "util/os_error.h"
#include "util/paths.h"
#include "util/text.h"

namespace zorvane::updater {

// Defined by the build from resources/update/update-helper.sh.
std::string_view update_helper_script_bytes();

namespace {

constexpr const char* kShell = "/bin/sh";
// The descriptor on which the helper finds the installer's verified bytes.
constexpr int kInstallerFd = 3;
// Lets a memory file be run where the system makes them unrunnable by default (Linux 6.3 on).
#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

Error formatted(std::string_view pattern, std::string_view cause) {
  return make_error(text::format(pattern, {cause}));
}

// In the forked child: only async-signal-safe calls until execve. Makes a session of its own,
// forks once more so the helper belongs to no one (the program never reaps it, and it can never
// take a terminal as a session leader could), puts the standard streams on /dev/null and the
// installer's verified bytes on descriptor 3, closes every other descriptor and restores the
// signals the program ignores or blocks. A failure before the helper runs is written to `report` as
// errno.
[[noreturn]] void report_and_exit(int report, int error) {
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

[[noreturn]] void become_helper(char* const argv[], int report, int installer) {
  auto fail = [&report](int error) { report_and_exit(report, error); };
  if (setsid() < 0) fail(errno);
  const pid_t grandchild = fork();
  if (grandchild < 0) fail(errno);
  if (grandchild > 0) _exit(0);
  // Both descriptors move above the places dup2 fills below, so it overwrites neither.
  const int moved_report = fcntl(report, F_DUPFD_CLOEXEC, 10);
  if (moved_report < 0) fail(errno);
  report = moved_report;
  installer = fcntl(installer, F_DUPFD_CLOEXEC, 10);
  if (installer < 0) fail(errno);
  const int null = open("/dev/null", O_RDWR);
  if (null < 0) fail(errno);
  for (int fd = 0; fd < 3; ++fd) {
    if (dup2(null, fd) < 0) fail(errno);
  }
  // The copy dup2 makes stays open across execve; every other descriptor goes.
  if (dup2(installer, kInstallerFd) < 0) fail(errno);
  close_range(kInstallerFd + 1, static_cast<unsigned>(report) - 1, 0);
  close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(kShell, argv, environ);
  report_and_exit(report, errno);
}

// The verified bytes in a sealed memory file that nothing can change any more, as a read-only
// descriptor (a writable one would keep the system from running the file: ETXTBSY).
Result<UniqueFd> sealed_copy(std::string_view bytes) {
  UniqueFd file(memfd_create("zorvane-installer", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC));
  if (!file.valid() && errno == EINVAL) {
    // A system before MFD_EXEC: its memory files can always be run.
    file = UniqueFd(memfd_create("zorvane-installer", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  }
  if (!file.valid()) return os_error(errno);
  ZV_RETURN_IF_ERROR(write_all(file.get(), bytes));
  if (fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
      0) {
    return os_error(errno);
  }
  const std::string self = "/proc/self/fd/" + std::to_string(file.get());
  UniqueFd reader(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
  if (!reader.valid()) return os_error(errno);
  return reader;
}

// Starts the helper detached and answers once it runs (or why it could not).
Status spawn_detached(const std::vector<std::string>& args, int installer) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return os_error(errno);
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return os_error(error);
  }
  if (child == 0) become_helper(argv.data(), report[1], installer);
  close(report[1]);
  const UniqueFd reader(report[0]);
  // The pipe closes without a word once execve has run the shell.
  int error = 0;
  const ssize_t n = read_some(reader.get(), &error, sizeof error);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(sizeof error)) return os_error(error);
  return {};
}

Status install(std::string_view version, const net::Service& service,
               const std::filesystem::path& folder,
               const std::function<Result<HelperTarget>()>& target,
               const std::function<void(int)>& request_exit) {
  std::optional<UpdateBusyGuard> busy = UpdateBusyGuard::try_take();
  if (!busy) return make_error(std::string(messages::kBusy));
  ZV_ASSIGN_OR_RETURN(ReleaseManifest manifest, fetch_release_manifest(service));
  if (manifest.version != version) return make_error(std::string(messages::kVersionChanged));
  ZV_ASSIGN_OR_RETURN(bool newer, is_newer_version(product::version(), manifest.version));
  if (!newer) return make_error(std::string(install_messages::kNotNewer));
  ZV_ASSIGN_OR_RETURN(std::filesystem::path installer, installer_path_for(version, folder));
  ZV_ASSIGN_OR_RETURN(std::string verified, read_verified_installer(installer, manifest));
  ZV_ASSIGN_OR_RETURN(HelperTarget helper_target, target());
  ZV_RETURN_IF_ERROR(launch_update_helper(installer, verified, version, helper_target));
  request_exit(0);
  return {};
}

}  // namespace

std::string_view update_helper_script() { return update_helper_script_bytes(); }

Result<HelperTarget> running_target() {
  Result<std::filesystem::path> program = paths::running_program_file();
  if (!program.ok()) return formatted(install_messages::kProgramPath, program.error().message);
  return HelperTarget{getpid(), std::move(*program)};
}

Result<std::string> read_verified_installer(const std::filesystem::path& installer,
                                            const ReleaseManifest& manifest) {
  Result<PrivateFolder> folder = PrivateFolder::open(installer.parent_path());
  if (!folder.ok()) return make_error(std::string(install_messages::kInstallerMissing));
  Result<UniqueFd> file = folder->open_regular_file(installer.filename().string());
  if (!file.ok()) return make_error(std::string(install_messages::kInstallerMissing));
  // The size decides before a byte is read, so a huge (or sparse) file costs nothing; a file
  // that grows meanwhile is read one byte past the manifest's size and refused by the check.
  struct stat st {};
  if (fstat(file->get(), &st) != 0)
    return make_error(std::string(install_messages::kInstallerMissing));
  if (static_cast<uint64_t>(st.st_size) != manifest.size) {
    return make_error(std::string(messages::kByteCount));
  }
  Result<std::string> bytes = read_up_to(file->get(), manifest.size + 1);
  if (!bytes.ok()) return make_error(std::string(install_messages::kInstallerMissing));
  ZV_RETURN_IF_ERROR(verify_installer_bytes(*bytes, manifest));
  return bytes;
}

Status launch_update_helper(const std::filesystem::path& installer,
                            std::string_view verified_installer, std::string_view version,
                            const HelperTarget& target) {
  const std::string name = text::format(kHelperFileName, {version});
  Result<PrivateFolder> folder = PrivateFolder::open(installer.parent_path());
  if (!folder.ok()) return formatted(install_messages::kWriteHelper, folder.error().message);
  if (Status s = folder->write_file(name, update_helper_script(), 0700); !s.ok()) {
    return formatted(install_messages::kWriteHelper, s.error().message);
  }
  Result<UniqueFd> bytes = sealed_copy(verified_installer);
  if (!bytes.ok()) return formatted(install_messages::kWriteHelper, bytes.error().message);
  const std::vector<std::string> args = {kShell,
                                         (folder->path() / name).string(),
                                         std::to_string(target.parent_pid),
                                         installer.string(),
                                         target.program.string(),
                                         std::string(version)};
  if (Status s = spawn_detached(args, bytes->get()); !s.ok()) {
    return formatted(install_messages::kStartHelper, s.error().message);
  }
  return {};
}

Status install_update(std::string_view version, const net::Service& service,
                      const std::filesystem::path& folder, const HelperTarget& target,
                      const std::function<void(int exit_code)>& request_exit) {
  return install(
      version, service, folder, [&]() -> Result<HelperTarget> { return target; }, request_exit);
}

Status install_update(std::string_view version,
                      const std::function<void(int exit_code)>& request_exit) {
  // Without a home folder there is no update folder: the installer is then missing.
  return install(version, net::update_service(), default_update_folder().value_or(""),
                 running_target, request_exit);
}

}  // namespace zorvane::updater
