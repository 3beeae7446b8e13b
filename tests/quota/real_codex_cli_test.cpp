// The quota query against the real Codex CLI (pinned in tests/tools), run through the driver
// inside a network namespace of its own that has only loopback, with a scratch home. Signed
// in, the CLI talks to a stand-in for the account backend on 127.0.0.1 in that namespace.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/testing.h"

namespace zorvane::quota {
namespace {

namespace fs = std::filesystem;

fs::path tools_dir() { return testing::source_dir() / "tests" / "tools" / "node_modules"; }
fs::path vendor_binary() {
  return tools_dir() / "@openai" / "codex-linux-x64" / "vendor" / "x86_64-unknown-linux-musl" /
         "bin" / "codex";
}
fs::path npm_wrapper() { return tools_dir() / "@openai" / "codex" / "bin" / "codex.js"; }
fs::path backend_tools() { return testing::source_dir() / "tests" / "tools" / "codex-app-server"; }

// Processes (zombies aside) whose environment holds `marker`, other than the backend stand-in.
std::vector<std::string> processes_with(const std::string& marker) {
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    std::string pid = entry->d_name;
    if (pid.empty() || pid[0] < '0' || pid[0] > '9') continue;
    fs::path dir = fs::path("/proc") / pid;
    std::string stat = testing::read_file(dir / "stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
    if (testing::read_file(dir / "environ").find(marker) == std::string::npos) continue;
    std::string cmdline = testing::read_file(dir / "cmdline");
    if (cmdline.find("mock_chatgpt_backend") != std::string::npos) continue;
    for (char& c : cmdline) {
      if (c == '\0') c = ' ';
    }
    found.push_back(pid + ": " + cmdline);
  }
  closedir(proc);
  return found;
}

class RealCodexCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(vendor_binary())) {
      GTEST_SKIP() << "the Codex CLI is not installed in tests/tools (scripts/install-deps.sh)";
    }
    for (const char* flags : {"-n", "-rn"}) {
      if (testing::run_process({"/usr/bin/unshare", flags, "true"}).exit_code == 0) {
        unshare_flags_ = flags;
        break;
      }
    }
    if (unshare_flags_.empty()) GTEST_SKIP() << "no network namespace can be made here";
    if (!fs::exists("/usr/sbin/ip") && !fs::exists("/sbin/ip") && !fs::exists("/usr/bin/ip")) {
      GTEST_SKIP() << "the ip tool (iproute2) is missing";
    }
    fs::create_directories(home() / ".codex");
  }

  fs::path home() const { return dir_ / "home"; }
  fs::path codex_home() const { return home() / ".codex"; }

  // Runs `zorvane-driver quota` inside the namespace; with `signed_in`, first starts the
  // backend stand-in and writes the made-up account and the configuration that points at it.
  testing::ProcessResult run_quota(const fs::path& cli, bool signed_in) {
    std::string script =
        "set -e\n"
        "ip link set lo up\n";
    if (signed_in) {
      script +=
          "python3 \"$TOOLS/mock_chatgpt_backend.py\" \"$SCRATCH/port\" \"$SCRATCH/log\" 120 "
          ">/dev/null 2>&1 &\n"
          "mock=$!\n"
          "n=0; while [ ! -s \"$SCRATCH/port\" ]; do n=$((n+1)); [ $n -lt 600 ]; sleep 0.05; "
          "done\n"
          "printf 'chatgpt_base_url = \"http://127.0.0.1:%s/backend-api/\"\\n"
          "cli_auth_credentials_store = \"file\"\\ncheck_for_update_on_startup = false\\n' "
          "\"$(cat \"$SCRATCH/port\")\" > \"$CODEX_HOME/config.toml\"\n"
          "python3 \"$TOOLS/make_fake_auth.py\" \"$CODEX_HOME/auth.json\"\n";
    }
    script +=
        "set +e\n"
        "\"$ZORVANE_DRIVER\" quota; rc=$?\n";
    if (signed_in) script += "kill $mock; wait $mock 2>/dev/null\n";
    script += "exit $rc\n";
    testing::write_file(dir_ / "run.sh", script);
    return testing::run_process(
        {"/usr/bin/unshare", unshare_flags_, "/bin/sh", (dir_ / "run.sh").string()}, "",
        {"HOME=" + home().string(), "CODEX_HOME=" + codex_home().string(),
         "CODEX_CLI_PATH=" + cli.string(), "SCRATCH=" + dir_.path().string(),
         "TOOLS=" + backend_tools().string()});
  }

  // Every process the query started is gone (killed ones may take a moment).
  void expect_nothing_left() {
    std::string marker = "CODEX_HOME=" + codex_home().string();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> left;
    while (!(left = processes_with(marker)).empty() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(left.empty()) << "left running: " << left.front();
  }

  testing::TempDir dir_;
  std::string unshare_flags_;
};

TEST_F(RealCodexCli, NotSignedIn) {
  for (const fs::path& cli : {vendor_binary(), npm_wrapper()}) {
    SCOPED_TRACE(cli.string());
    testing::ProcessResult result = run_quota(cli, /*signed_in=*/false);
    EXPECT_EQ(result.exit_code, 1) << result.out;
    EXPECT_EQ(result.err,
              "Codex 实时额度查询失败：codex account authentication required to read rate "
              "limits\n");
    expect_nothing_left();
  }
}

TEST_F(RealCodexCli, SignedInWithTheMadeUpAccount) {
  testing::ProcessResult result = run_quota(vendor_binary(), /*signed_in=*/true);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string& out = result.out;
  EXPECT_NE(out.find("\"source\":\"app-server\",\"limitId\":\"codex\",\"limitName\":null,"
                     "\"planType\":\"plus\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"primary\":{\"scope\":\"primary\",\"usedPercent\":37.0,"
                     "\"remainingPercent\":63.0,\"windowMinutes\":300,"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"secondary\":{\"scope\":\"secondary\",\"usedPercent\":12.0,"
                     "\"remainingPercent\":88.0,\"windowMinutes\":10080,"),
            std::string::npos)
      << out;
  expect_nothing_left();
}

}  // namespace
}  // namespace zorvane::quota
