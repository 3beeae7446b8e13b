#include "updater/install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "testing/testing.h"
#include "updater/download.h"
#include "updater/test_vendor.h"
#include "updater/update_test_support.h"

namespace zorvane::updater {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test::ManifestFields;
using test::Vendor;
using testing::TempDir;

// A process the helper can wait for: `sleep seconds`, reaped by the destructor.
class ParentStandIn {
 public:
  explicit ParentStandIn(const char* seconds) {
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sleep", "sleep", seconds, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ParentStandIn() { end(); }
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

bool wait_until(const std::function<bool()>& done, milliseconds limit = milliseconds(15000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A temporary home with the private update folder, a fake installer that records how it was
// run and exits with `installer_exit_`, and a fake program that records that it was started.
class HelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all);
    fs::create_directories(log_);
    fs::create_directories(program_.parent_path());
    write_installer(0);
    testing::write_file(program_, "#!/bin/sh\ntouch '" + (log_ / "restarted").string() + "'\n");
    fs::permissions(program_, fs::perms::owner_all);
  }

  // With `wait_for`, the installer runs until that file is there (10 s at most).
  void write_installer(int exit_code, const std::string& wait_for = "") {
    const std::string log = log_.string();
    testing::write_file(installer_,
                        "#!/bin/sh\n"
                        "for i in $(seq 200); do [ -z '" +
                            wait_for + "' ] || [ -e '" + wait_for +
                            "' ] && break; sleep 0.05; done\n"
                            "date +%s%N > '" +
                            log +
                            "/installer.started'\n"
                            "printf '%s\\n' \"$#\" \"$@\" > '" +
                            log +
                            "/installer.args'\n"
                            "readlink /proc/$PPID/fd/0 /proc/$PPID/fd/1 /proc/$PPID/fd/2 > '" +
                            log +
                            "/helper.stdio'\n"
                            "sid() { sed -e 's/^.*) //' /proc/$1/stat | cut -d' ' -f4; }\n"
                            "echo \"$(sid $PPID) $PPID\" > '" +
                            log +
                            "/helper.session'\n"
                            "exit " +
                            std::to_string(exit_code) + "\n");
    fs::permissions(installer_, fs::perms::owner_read | fs::perms::owner_write);
  }

  // Runs the helper script from its file in the folder, as the program would, and waits for it.
  // The installer's bytes reach it on descriptor 3, runnable, as the program passes them, when
  // there is a file to read them from.
  testing::ProcessResult run_helper(pid_t parent, const std::string& version = "0.2.26",
                                    const std::vector<std::string>& env = {}) {
    testing::write_file(helper_, std::string(update_helper_script()));
    std::vector<std::string> argv = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"};
    argv.insert(argv.end(), env.begin(), env.end());
    for (const char* a :
         {"/bin/sh", "-c",
          "if [ -f \"$0\" ] && [ ! -L \"$0\" ]; then chmod 0700 \"$0\"; exec 3<\"$0\"; fi; "
          "exec /bin/sh \"$@\""}) {
      argv.push_back(a);
    }
    argv.push_back(installer_.string());
    argv.push_back(helper_.string());
    argv.insert(argv.end(),
                {std::to_string(parent), installer_.string(), program_.string(), version});
    return testing::run_process(argv);
  }

  std::string log(const std::string& name) const { return testing::read_file(log_ / name); }

  TempDir home_;
  // No dialogs here, whatever the test's environment offers.
  testing::ScopedEnv display_{"DISPLAY", std::nullopt};
  testing::ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
  fs::path folder_ = home_ / ".cache/cn.pellora.zorvane/update";
  fs::path installer_ = folder_ / "zorvane-update-0.2.26.run";
  fs::path helper_ = folder_ / "zorvane-update-helper-0.2.26.sh";
  fs::path program_ = home_ / "opt/zorvane";
  fs::path log_ = home_ / "log";
};

TEST_F(HelperTest, WaitsForTheProgramRunsTheInstallerSilentlyAndCleansUp) {
  const int64_t started = now_ns();
  ParentStandIn parent("0.6");
  testing::ProcessResult run = run_helper(parent.pid());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_GE(std::stoll(log("installer.started")), started + 550'000'000);
  EXPECT_EQ(log("installer.args"), "1\n/S\n");
  EXPECT_FALSE(fs::exists(installer_));
  EXPECT_FALSE(fs::exists(helper_));
  EXPECT_TRUE(wait_until([&] { return fs::exists(log_ / "restarted"); }));
}

TEST_F(HelperTest, OutcomesOfTheInstallation) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    bool installer_runs;
    bool restarted;
  };
  const fs::path target = home_ / "elsewhere.sh";
  const Case cases[] = {
      {"the installer fails", [&] { write_installer(2); }, true, false},
      {"the program is gone after the installation", [&] { fs::remove(program_); }, true, false},
      {"the program cannot be run",
       [&] { fs::permissions(program_, fs::perms::owner_read | fs::perms::owner_write); }, true,
       false},
      {"a link planted in the installer's place",
       [&] {
         fs::rename(installer_, target);
         fs::create_symlink(target, installer_);
       },
       false, false},
      {"no installer", [&] { fs::remove(installer_); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(log_);
    SetUp();
    c.prepare();
    testing::ProcessResult run = run_helper(/*parent=*/999999);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(fs::exists(log_ / "installer.args"), c.installer_runs);
    EXPECT_FALSE(fs::is_symlink(installer_) || fs::exists(installer_));
    EXPECT_FALSE(fs::exists(helper_));
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_FALSE(fs::exists(log_ / "restarted"));
  }
  // The planted link's target was neither run nor removed.
  EXPECT_TRUE(fs::exists(target));
}

// With a display and zenity the helper shows its texts, escaped for zenity's markup; the
// version reaches the text only as an argument, so no text can change what the script does.
TEST_F(HelperTest, DialogTextsAreEscapedForMarkup) {
  const fs::path bin = home_ / "bin";
  fs::create_directories(bin);
  testing::write_file(
      bin / "zenity",
      "#!/bin/sh\n"
      "{ printf call; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> '" +
          (log_ / "zenity.log").string() +
          "'\n"
          "case \"$*\" in *--progress*) cat >/dev/null ;; esac\n");
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  const std::string path = bin.string() + ":" + std::getenv("PATH");
  testing::ProcessResult run =
      run_helper(999999, "9.9.9-<b>&'\"$(touch pwned)\\n", {"DISPLAY=:7", "PATH=" + path});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string calls = log("zenity.log");
  EXPECT_NE(calls.find("[--progress] [--pulsate] [--no-cancel] [--auto-close]"), std::string::npos)
      << calls;
  EXPECT_NE(calls.find("目标版本 v9.9.9-&lt;b&gt;&amp;&#39;&quot;$(touch pwned)\\\\n\n"),
            std::string::npos)
      << calls;
  EXPECT_NE(calls.find("[--info] [--title=更新安装完成] [--text=Zorvane已更新，正在重新打开软件…]"),
            std::string::npos)
      << calls;
  EXPECT_FALSE(fs::exists(folder_ / "pwned"));
  EXPECT_FALSE(fs::exists(home_ / "pwned"));
}

TEST_F(HelperTest, AFailureIsShownUntilClosed) {
  write_installer(2);
  const fs::path bin = home_ / "bin";
  fs::create_directories(bin);
  testing::write_file(bin / "zenity",
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + (log_ / "zenity.log").string() +
                          "'\ncase \"$*\" in *--progress*) cat >/dev/null ;; esac\n");
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  testing::ProcessResult run = run_helper(
      999999, "0.2.26", {"DISPLAY=:7", "PATH=" + bin.string() + ":" + std::getenv("PATH")});
  EXPECT_EQ(run.exit_code, 1);
  const std::string calls = log("zenity.log");
  EXPECT_NE(calls.find("--error\n--title=更新安装失败\n"
                       "--text=安装程序返回错误代码 2。请关闭窗口后重新检查更新。\n"
                       "--ok-label=关闭\n"),
            std::string::npos)
      << calls;
}

// zenity cannot refuse a window manager's close request: while the installer runs, the helper
// shows its progress window again.
TEST_F(HelperTest, AProgressWindowClosedWhileTheInstallerRunsIsShownAgain) {
  const std::string progress_log = (log_ / "progress.log").string();
  write_installer(0, progress_log + ".third");
  const fs::path bin = home_ / "bin";
  fs::create_directories(bin);
  // The first two progress windows are closed as soon as they are shown; the third stays and
  // reads what the helper feeds it (the installer runs until it is shown).
  testing::write_file(bin / "zenity",
                      "#!/bin/sh\n"
                      "case \"$*\" in *--progress*) ;; *) exit 0 ;; esac\n"
                      "log='" +
                          progress_log +
                          "'\n"
                          "echo \"shown $(date +%s%N)\" >> \"$log\"\n"
                          "[ \"$(grep -c shown \"$log\")\" -le 2 ] && exit 1\n"
                          "touch \"$log.third\"\n"
                          "echo \"read $(cat)\" >> \"$log\"\n");
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  testing::ProcessResult run = run_helper(
      999999, "0.2.26", {"DISPLAY=:7", "PATH=" + bin.string() + ":" + std::getenv("PATH")});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> lines;
  std::istringstream progress(log("progress.log"));
  for (std::string line; std::getline(progress, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << log("progress.log");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i].rfind("shown ", 0), 0u) << lines[i];
  EXPECT_EQ(lines[3], "read 100");
  // The last window came while the installer still ran (it logs the time it ends).
  EXPECT_LT(std::stoll(lines[2].substr(6)), std::stoll(log("installer.started")));
}

TEST_F(HelperTest, LaunchStartsTheHelperDetachedWithItsStreamsOnDevNull) {
  ParentStandIn parent("30");
  Status status = launch_update_helper(installer_, testing::read_file(installer_), "0.2.26",
                                       HelperTarget{parent.pid(), program_});
  ASSERT_TRUE(status.ok()) << status.error().message;
  // While the program runs, the helper waits: its file is the built-in script, owner only.
  struct stat st {};
  ASSERT_EQ(stat(helper_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(testing::read_file(helper_), update_helper_script());
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_FALSE(fs::exists(log_ / "installer.args"));
  parent.end();
  ASSERT_TRUE(wait_until([&] { return !fs::exists(helper_) && fs::exists(log_ / "restarted"); }));
  EXPECT_EQ(log("installer.args"), "1\n/S\n");
  EXPECT_EQ(log("helper.stdio"), "/dev/null\n/dev/null\n/dev/null\n");
  // The helper runs in a session of its own (whose leader, the intermediate child, has ended).
  const std::string session = log("helper.session");
  const std::string sid = session.substr(0, session.find(' '));
  EXPECT_NE(sid, std::to_string(getsid(0)));
  EXPECT_NE(kill(std::stoi(sid), 0), 0);
  EXPECT_FALSE(fs::exists(installer_));
}

TEST_F(HelperTest, LaunchWritesTheScriptPrivatelyAndRefusesALinkInItsPlace) {
  const fs::path target = home_ / "target";
  testing::write_file(target, "untouched");
  fs::create_symlink(target, helper_);
  Status status = launch_update_helper(installer_, testing::read_file(installer_), "0.2.26",
                                       HelperTarget{getpid(), program_});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message,
            "创建更新助手失败：Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(testing::read_file(target), "untouched");
  EXPECT_FALSE(fs::exists(log_ / "installer.args"));
}

TEST_F(HelperTest, LaunchReplacesAHardLinkAtTheHelpersNameAndLeavesItsTargetAlone) {
  const fs::path target = home_ / "target";
  testing::write_file(target, "untouched");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_hard_link(target, helper_);
  ParentStandIn parent("30");
  Status status = launch_update_helper(installer_, testing::read_file(installer_), "0.2.26",
                                       HelperTarget{parent.pid(), program_});
  ASSERT_TRUE(status.ok()) << status.error().message;
  EXPECT_EQ(testing::read_file(target), "untouched");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(testing::read_file(helper_), update_helper_script());
  parent.end();
  EXPECT_TRUE(wait_until([&] { return !fs::exists(helper_) && fs::exists(log_ / "restarted"); }));
  EXPECT_EQ(testing::read_file(target), "untouched");
}

// The command's own checks, against a loopback vendor.
class InstallUpdateTest : public ::testing::Test {
 protected:
  fs::path folder() const { return dir_.path() / "update"; }
  std::string install(const std::string& version, pid_t parent = 999999) {
    Status s = install_update(version, vendor_.service(), folder(),
                              HelperTarget{parent, dir_.path() / "zorvane"},
                              [this](int code) { exit_codes_.push_back(code); });
    return s.ok() ? "ok" : s.error().message;
  }

  TempDir dir_;
  testing::ScopedEnv display_{"DISPLAY", std::nullopt};
  testing::ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
  Vendor vendor_{dir_.path()};
  std::vector<int> exit_codes_;
};

TEST_F(InstallUpdateTest, RefusalsLeaveTheProgramRunning) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    const char* version;
    const char* text;
  };
  const Case cases[] = {
      {"without a download", [] {}, "0.2.26", "已下载的安装包不存在，请重新下载"},
      {"another version listed now",
       [&] {
         vendor_.set_release(test::installer_bytes(),
                             {.version = "0.2.27", .asset_path = "/downloads/z-0.2.27-setup.run"});
       },
       "0.2.26", "官网版本已经变化，请重新检查更新"},
      {"the running version listed",
       [&] {
         vendor_.set_release(test::installer_bytes(),
                             {.version = "0.2.25", .asset_path = "/downloads/z-0.2.25-setup.run"});
       },
       "0.2.25", "只能安装高于当前版本的官方更新"},
      {"the same version written differently", [] {}, "0.2.026",
       "官网版本已经变化，请重新检查更新"},
      {"a file of the right size with another digest",
       [&] {
         std::string other = test::installer_bytes();
         other.back() = '#';
         fs::create_directories(folder());
         testing::write_file(folder() / "zorvane-update-0.2.26.run", other);
       },
       "0.2.26", "安装包 SHA-256 校验失败，已拒绝安装"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vendor_.set_release(test::installer_bytes());
    fs::remove_all(folder());
    c.prepare();
    EXPECT_EQ(install(c.version), c.text);
    EXPECT_TRUE(exit_codes_.empty());
    EXPECT_FALSE(test::update_flag_held());
  }
}

// What sits at the installer's name is refused without waiting on it or reading it: a pipe
// with no writer would block the read for good (with the flag held), and a huge sparse file
// would be read whole before its size is compared.
TEST_F(InstallUpdateTest, NoRegularFileOrAFileOfAnotherSizeIsRefusedWithoutReadingIt) {
  const fs::path installer = folder() / "zorvane-update-0.2.26.run";
  fs::create_directories(folder());
  ASSERT_EQ(mkfifo(installer.c_str(), 0600), 0);
  std::future<std::string> answer =
      std::async(std::launch::async, [&] { return install("0.2.26"); });
  if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "install_update waits on a pipe";
    // A writer that comes and goes lets the blocked open return, so the test can end.
    close(open(installer.c_str(), O_WRONLY));
  }
  EXPECT_EQ(answer.get(), "已下载的安装包不存在，请重新下载");
  EXPECT_FALSE(test::update_flag_held());
  fs::remove(installer);

  const int64_t sparse_size = int64_t{3} << 30;
  {
    const int fd = open(installer.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, sparse_size), 0);
    close(fd);
  }
  struct rusage before {};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(install("0.2.26"), "下载的安装包大小与官方清单不一致");
  struct rusage after {};
  getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is in KiB; reading the file would have cost gigabytes.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
  EXPECT_TRUE(exit_codes_.empty());
  EXPECT_FALSE(test::update_flag_held());
}

TEST_F(InstallUpdateTest, RefusedWhileADownloadRuns) {
  std::optional<UpdateBusyGuard> download = UpdateBusyGuard::try_take();
  ASSERT_TRUE(download);
  EXPECT_EQ(install("0.2.26"), "另一项版本更新任务正在进行，请稍候");
  EXPECT_TRUE(test::update_flag_held());
}

TEST_F(InstallUpdateTest, AfterTheDownloadTheHelperRunsAndTheProgramIsAskedToExit) {
  ASSERT_TRUE(download_update("0.2.26", vendor_.service(), folder()).ok());
  EXPECT_EQ(install("0.2.26"), "ok");
  EXPECT_EQ(exit_codes_, std::vector<int>{0});
  EXPECT_FALSE(test::update_flag_held());
  // The helper ran the installer (the vendor's stand-in exits 0) and removed both files.
  EXPECT_TRUE(wait_until([&] { return fs::is_empty(folder()); }));
}

// The bytes that were checked are the bytes that run: a file swapped in at the installer's
// name after the check, while the helper waits for the program to end, is only deleted.
TEST_F(InstallUpdateTest, TheHelperRunsTheCheckedBytesWhateverIsSwappedInAfterTheCheck) {
  const fs::path ran = dir_.path() / "ran";
  vendor_.set_release("#!/bin/sh\necho checked >> '" + ran.string() + "'\n");
  ASSERT_TRUE(download_update("0.2.26", vendor_.service(), folder()).ok());
  ParentStandIn parent("30");
  EXPECT_EQ(install("0.2.26", parent.pid()), "ok");
  testing::write_file(folder() / "swap", "#!/bin/sh\necho swapped >> '" + ran.string() + "'\n");
  fs::permissions(folder() / "swap", fs::perms::owner_all);
  fs::rename(folder() / "swap", folder() / "zorvane-update-0.2.26.run");
  parent.end();
  ASSERT_TRUE(wait_until([&] { return fs::is_empty(folder()); }));
  EXPECT_EQ(testing::read_file(ran), "checked\n");
}

}  // namespace
}  // namespace zorvane::updater
