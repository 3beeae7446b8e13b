// An update from one installed release to the next, end to end: release A (this version) is
// installed with its own installer into a temporary prefix; release B (the next version, built
// from the same tree by scripts/release.sh) is served with its manifest by a loopback HTTPS
// vendor; A's installed driver runs check_for_update, download_update and install_update as the
// settings page does, and the update helper takes it from there. zenity is a stand-in on PATH
// that records what it was asked to show. The releases are test builds (they take the loopback
// vendor from the environment); the tests/release fixture makes them.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/tls_test_server.h"
#include "testing/testing.h"
#include "updater/test_vendor.h"
#include "util/json_read.h"

namespace zorvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool wait_until(const std::function<bool()>& done, milliseconds limit = milliseconds(60000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return true;
}

// A zenity that shows nothing: it writes its arguments, one a line and a blank line after
// them, to the log, and reads a progress window's input to its end as zenity would.
constexpr std::string_view kFakeZenity = R"SH(#!/bin/sh
{ for a in "$@"; do printf '%s\n' "$a"; done; echo; } >>"$ZENITY_LOG"
case " $* " in *" --progress "*) cat >/dev/null ;; esac
exit 0
)SH";

// Watches a folder for a file that is renamed into place there and then opened (as running it
// does); opens before the rename are of the file it replaced.
class RunAfterReplaceWatch {
 public:
  RunAfterReplaceWatch(const fs::path& folder, std::string name) : name_(std::move(name)) {
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_MOVED_TO);
  }
  ~RunAfterReplaceWatch() { close(fd_); }
  bool seen(milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    alignas(inotify_event) char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len > 0 && name_ == e->name) {
          if (e->mask & IN_MOVED_TO) replaced_ = true;
          if ((e->mask & IN_OPEN) && replaced_) return true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return false;
  }

 private:
  int fd_;
  std::string name_;
  bool replaced_ = false;
};

class UpdateEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(version_b_.empty()) << "run by CTest, after the release.builds fixture";
    ASSERT_NE(env_or_empty("DISPLAY"), "") << "run under tests/e2e/with-display.sh";
    fs::create_directories(bin_);
    testing::write_file(bin_ / "zenity", std::string(kFakeZenity));
    fs::permissions(bin_ / "zenity", fs::perms::owner_all);
    fs::create_directories(codex_home_);
    env_ = {"HOME=" + home_.string(),
            "XDG_DATA_HOME=" + (home_ / ".local/share").string(),
            "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
            "XDG_CACHE_HOME=" + (home_ / ".cache").string(),
            "PATH=" + bin_.string() + ":" + env_or_empty("PATH"),
            "ZENITY_LOG=" + zenity_log_.string(),
            "ZORVANE_TEST_UPDATE_ORIGIN=" + vendor_.server().origin(),
            "ZORVANE_TEST_CA_BUNDLE=" + vendor_.server().ca_file().string(),
            "CODEX_CLI_PATH=/nonexistent/codex"};
    publish(release_b_, version_b_);
    install(release_a_, version_a_, prefix_);
  }

  fs::path setup_file(const fs::path& release, const std::string& version) const {
    return release / ("zorvane-" + version + "-setup.run");
  }
  // The vendor lists `release` with the manifest its release script wrote.
  void publish(const fs::path& release, const std::string& version) {
    const std::string bytes = testing::read_file(setup_file(release, version));
    vendor_.set_manifest(testing::read_file(release / "manifest.json"));
    vendor_.set_installer_response(
        testing::http_response(200, "OK", {"Content-Type: application/octet-stream"}, bytes));
  }
  void install(const fs::path& release, const std::string& version, const fs::path& prefix) {
    testing::ProcessResult r = testing::run_process(
        {"/bin/sh", setup_file(release, version).string(), "/S", "--prefix", prefix.string()}, "",
        env_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  // A command through the installed driver, as the page would send it.
  testing::ProcessResult invoke(const std::string& command, const std::string& args = "{}") {
    return testing::run_process(
        {(prefix_ / "lib/zorvane/zorvane-driver").string(), "invoke", command, args, "--data",
         data_.string(), "--codex-home", codex_home_.string()},
        "", env_);
  }
  std::string answer(const std::string& command, const std::string& args = "{}") {
    testing::ProcessResult r = invoke(command, args);
    EXPECT_EQ(r.exit_code, 0) << command << ": " << r.err;
    // The answer is the last line.
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out.substr(out.rfind('\n') + 1);
  }
  std::string stored_settings() {
    // The settings object as the dashboard writes it (it holds no text with a brace in it).
    const std::string dashboard = answer("get_dashboard");
    const size_t start = dashboard.find(R"("settings":{)");
    if (start == std::string::npos) return "unreadable: " + dashboard;
    size_t end = start + 11;
    for (int depth = 0; end < dashboard.size(); ++end) {
      depth += dashboard[end] == '{';
      depth -= dashboard[end] == '}';
      if (depth == 0) break;
    }
    return dashboard.substr(start, end + 1 - start);
  }
  bool starts_and_shows(const fs::path& program) {
    testing::ProcessResult r =
        testing::run_process({"/bin/sh", "-c", ". \"$0\" && starts_and_shows \"$1\" \"$2\"",
                              (testing::source_dir() / "tests/release/lib.sh").string(),
                              program.string(), (dir_.path() / "run-home").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.exit_code == 0;
  }
  fs::path update_folder() const { return home_ / ".cache/cn.pellora.zorvane/update"; }
  std::string version_b_argument() const { return R"({"version":")" + version_b_ + R"("})"; }
  // Waits until the helper has shown a window titled `title` and the installer and the helper
  // are gone from the update folder.
  bool helper_ended_with(const std::string& title) {
    return wait_until([&] {
      return testing::read_file(zenity_log_).find("--title=" + title + "\n") != std::string::npos &&
             fs::is_empty(update_folder());
    });
  }
  // Whether the program and the driver under the prefix are those of `reference`.
  bool installed_is(const fs::path& reference) {
    for (const char* file : {"bin/zorvane", "lib/zorvane/zorvane-driver"}) {
      if (testing::read_file(prefix_ / file) != testing::read_file(reference / file)) return false;
    }
    return true;
  }

  const fs::path release_a_ = env_or_empty("ZORVANE_RELEASE_A");
  const fs::path release_b_ = env_or_empty("ZORVANE_RELEASE_B");
  const std::string version_a_ = env_or_empty("ZORVANE_VERSION_A");
  const std::string version_b_ = env_or_empty("ZORVANE_VERSION_B");
  testing::TempDir dir_;
  const fs::path home_ = dir_.path() / "home";
  const fs::path bin_ = dir_.path() / "bin";
  const fs::path prefix_ = dir_.path() / "installed";
  const fs::path data_ = home_ / ".local/share/cn.pellora.zorvane";
  const fs::path codex_home_ = home_ / ".codex";
  const fs::path zenity_log_ = dir_.path() / "zenity.log";
  updater::test::Vendor vendor_{dir_.path()};
  std::vector<std::string> env_;
};

TEST_F(UpdateEndToEnd, TheInstalledReleaseUpdatesItselfToTheNextAndComesBack) {
  // What the user keeps: a setting away from its default, in the ledger.
  answer("save_settings",
         R"({"settings":{"appearance":"retro","soundEnabled":false,"autostart":false}})");
  const std::string settings = stored_settings();
  ASSERT_NE(settings.find(R"("appearance":"retro")"), std::string::npos) << settings;
  const fs::path reference_b = dir_.path() / "reference-b";
  install(release_b_, version_b_, reference_b);
  install(release_a_, version_a_, prefix_);  // the recorded prefix is the updated one

  json::ParseResult manifest = json::parse(testing::read_file(release_b_ / "manifest.json"));
  ASSERT_TRUE(manifest.ok());
  EXPECT_EQ(answer("check_for_update"),
            R"({"currentVersion":")" + version_a_ + R"(","latestVersion":")" + version_b_ +
                R"(","available":true,"displaySize":")" +
                manifest.value->find("displaySize")->as_string() + R"(","publishedAt":")" +
                manifest.value->find("publishedAt")->as_string() + R"("})");
  answer("download_update", version_b_argument());
  ASSERT_TRUE(fs::exists(update_folder() / ("zorvane-update-" + version_b_ + ".run")));

  RunAfterReplaceWatch relaunch(prefix_ / "lib/zorvane", "zorvane-driver");
  EXPECT_EQ(answer("install_update", version_b_argument()), "null");

  // The helper waits for the driver to end, runs B's installer silently, starts the program
  // again from the same path and removes the installer and itself.
  ASSERT_TRUE(helper_ended_with("更新安装完成")) << testing::read_file(zenity_log_);
  // Before this test reads the file itself.
  EXPECT_TRUE(relaunch.seen(milliseconds(10000))) << "the updated driver was not started again";
  EXPECT_TRUE(installed_is(reference_b));

  const std::string shown = testing::read_file(zenity_log_);
  EXPECT_NE(shown.find("--progress\n--pulsate\n--no-cancel\n--auto-close\n--title=Zorvane更新\n"
                       "--text=正在更新 Zorvane\n目标版本 v" +
                       version_b_ + "\n正在启动静默安装，请勿关闭电脑…\n"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("--title=更新安装完成\n--text=Zorvane已更新，正在重新打开软件…\n"),
            std::string::npos)
      << shown;

  EXPECT_EQ(stored_settings(), settings);
  EXPECT_TRUE(starts_and_shows(prefix_ / "bin/zorvane"));
  EXPECT_NE(answer("check_for_update")
                .find(R"("currentVersion":")" + version_b_ + R"(","latestVersion":")" + version_b_ +
                      R"(","available":false)"),
            std::string::npos);
}

// B's installer fails (exit 2: the launcher's place holds a folder it cannot replace): the
// helper says so, and A stays installed and starts.
TEST_F(UpdateEndToEnd, AFailingInstallerLeavesTheOldReleaseInstalledAndStarting) {
  const fs::path reference_a = dir_.path() / "reference-a";
  install(release_a_, version_a_, reference_a);
  install(release_a_, version_a_, prefix_);
  const fs::path launcher = prefix_ / "share/applications/cn.pellora.zorvane.desktop";
  fs::remove(launcher);
  fs::create_directories(launcher / "in-the-way");

  answer("download_update", version_b_argument());
  RunAfterReplaceWatch relaunch(prefix_ / "lib/zorvane", "zorvane-driver");
  EXPECT_EQ(answer("install_update", version_b_argument()), "null");
  ASSERT_TRUE(helper_ended_with("更新安装失败")) << testing::read_file(zenity_log_);
  EXPECT_NE(testing::read_file(zenity_log_)
                .find("--text=安装程序返回错误代码 2。请关闭窗口后重新检查更新。\n"),
            std::string::npos)
      << testing::read_file(zenity_log_);
  EXPECT_TRUE(installed_is(reference_a));
  EXPECT_FALSE(relaunch.seen(milliseconds(2000))) << "started again after a failed update";
  EXPECT_TRUE(starts_and_shows(prefix_ / "bin/zorvane"));
}

// Bytes that differ from the manifest's never run: the download refuses them, and so does the
// installation when such a file lies at the installer's name.
TEST_F(UpdateEndToEnd, AnInstallerWhoseBytesDifferFromTheManifestIsRefusedBeforeItRuns) {
  std::string tampered = testing::read_file(setup_file(release_b_, version_b_));
  tampered[tampered.size() / 2] ^= 1;
  vendor_.set_installer_response(
      testing::http_response(200, "OK", {"Content-Type: application/octet-stream"}, tampered));
  testing::ProcessResult download = invoke("download_update", version_b_argument());
  EXPECT_NE(download.exit_code, 0);
  EXPECT_NE(download.err.find("安装包 SHA-256 校验失败，已拒绝安装"), std::string::npos)
      << download.err;

  fs::create_directories(update_folder());
  const fs::path planted = update_folder() / ("zorvane-update-" + version_b_ + ".run");
  testing::write_file(planted, tampered);
  fs::permissions(planted, fs::perms::owner_all);
  testing::ProcessResult installed = invoke("install_update", version_b_argument());
  EXPECT_NE(installed.exit_code, 0);
  EXPECT_NE(installed.err.find("安装包 SHA-256 校验失败，已拒绝安装"), std::string::npos)
      << installed.err;
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_FALSE(fs::exists(zenity_log_)) << "a helper ran";
  EXPECT_FALSE(fs::exists(update_folder() / ("zorvane-update-helper-" + version_b_ + ".sh")));
  EXPECT_EQ(answer("check_for_update").find(R"("currentVersion":")" + version_a_ + "\""), 1u);
}

}  // namespace
}  // namespace zorvane
