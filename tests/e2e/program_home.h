// What the tests of the real program (ZORVANE_DESKTOP) run it in: a home of its own for its
// ledger, settings and Codex home, no Codex CLI unless the test gives one, and loopback origins
// that answer nothing for the vendor's price list and releases; and a shell step in it.
// Thread-safe.
#ifndef ZORVANE_TESTS_E2E_PROGRAM_HOME_H_
#define ZORVANE_TESTS_E2E_PROGRAM_HOME_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace zorvane::testing {

// The environment entries for a program whose home is `home`; its Codex CLI is `codex_cli`.
inline std::vector<std::string> program_env(const std::filesystem::path& home,
                                            const std::filesystem::path& codex_cli) {
  return {"HOME=" + home.string(),
          "XDG_DATA_HOME=" + (home / "share").string(),
          "XDG_CONFIG_HOME=" + (home / "config").string(),
          "XDG_CACHE_HOME=" + (home / "cache").string(),
          "CODEX_HOME=" + (home / "codex").string(),
          "CODEX_CLI_PATH=" + codex_cli.string(),
          "ZORVANE_TEST_PRICING_ORIGIN=https://127.0.0.1:1",
          "ZORVANE_TEST_UPDATE_ORIGIN=https://127.0.0.1:1"};
}

// Runs bash `script` with `args` as "$1"... in `env`; expects it to succeed and answers its
// output.
inline std::string run_bash(const std::string& script, const std::vector<std::string>& args,
                            const std::vector<std::string>& env) {
  std::vector<std::string> argv = {"/bin/bash", "-c", script, "bash"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult r = run_process(argv, "", env);
  EXPECT_EQ(r.exit_code, 0) << script << "\n" << r.err;
  return r.out;
}

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_E2E_PROGRAM_HOME_H_
