/*
 * Tests how the CLI executable is located. codex_cli_candidates builds an ordered list of paths
 * from a CliSearchEnv: the explicit path, then each PATH entry, then the home folder's .local/bin,
 * then three fixed install prefixes. find_codex_cli returns the first candidate that exists as a
 * regular file, or nullopt. The executables are real shell scripts placed in temporary folders,
 * and a symlink and a folder named codex check what counts as found.
 */
#include "quota/codex_cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/testing.h"

namespace zorvane::quota {
namespace {

namespace fs = std::filesystem;

void make_program(const fs::path& path) {
  testing::write_file(path, "#!/bin/sh\n");
  // owner_all gives the owner read, write and execute permission, so the script counts as a
  // program.
  fs::permissions(path, fs::perms::owner_all);
}

TEST(CodexCli, CandidatesInSearchOrder) {
  CliSearchEnv env;
  env.codex_cli_path = "/opt/codex";
  // Empty entries and the trailing colon add no candidate. That leaves seven: the explicit path,
  // /a, /b, the home .local/bin, and the user prefix, /usr/local and /usr, each followed by the
  // bundled path.
  env.path = "/a::/b/:";  // empty entries would mean the working folder
  env.home = "/home/u";
  env.npm_prefix = "/home/u/.npm-global";
  std::vector<fs::path> candidates = codex_cli_candidates(env);
  ASSERT_EQ(candidates.size(), 7u);
  EXPECT_EQ(candidates[0], "/opt/codex");
  EXPECT_EQ(candidates[1], "/a/codex");
  EXPECT_EQ(candidates[2], "/b/codex");
  EXPECT_EQ(candidates[3], "/home/u/.local/bin/codex");
  const std::string vendor_tail = "/lib/node_modules/@openai/codex/node_modules/@openai/";
  // rfind with position 0 only matches at the start of the string, so each check is a prefix test.
  // Only the part up to vendor_tail is fixed; the rest of the bundled path varies.
  EXPECT_EQ(candidates[4].string().rfind("/home/u/.npm-global" + vendor_tail, 0), 0u);
  EXPECT_EQ(candidates[5].string().rfind("/usr/local" + vendor_tail, 0), 0u);
  EXPECT_EQ(candidates[6].string().rfind("/usr" + vendor_tail, 0), 0u);
  EXPECT_EQ(candidates[6].filename(), "codex");

  CliSearchEnv unset;
  // With nothing set, only the /usr/local and /usr candidates remain.
  EXPECT_EQ(codex_cli_candidates(unset).size(), 2u);  // the two fixed npm prefixes
}

TEST(CodexCli, FirstExistingRegularFileWins) {
  testing::TempDir dir;
  fs::create_directories(dir / "bin1");
  fs::create_directories(dir / "bin2" / "codex");  // a folder named codex does not count
  fs::create_directories(dir / "bin3");
  make_program(dir / "bin3" / "codex");
  make_program(dir / "home" / ".local" / "bin" / "codex");
  // The link points to a real program, so an explicit path through it is accepted and returned as
  // given, not resolved to its target.
  fs::create_symlink(dir / "bin3" / "codex", dir / "bin1" / "codex-link");

  struct Case {
    const char* what;
    std::optional<std::string> codex_cli_path;
    std::string path;
    std::optional<fs::path> expected;
  } cases[] = {
      {"CODEX_CLI_PATH names a folder: PATH next", (dir / "bin2").string(),
       (dir / "bin1").string() + ":" + (dir / "bin2").string() + ":" + (dir / "bin3").string(),
       dir / "bin3" / "codex"},
      {"CODEX_CLI_PATH missing: PATH next", (dir / "nothing").string(), (dir / "bin3").string(),
       dir / "bin3" / "codex"},
      {"CODEX_CLI_PATH through a link", (dir / "bin1" / "codex-link").string(), "",
       dir / "bin1" / "codex-link"},
      {"nothing on PATH: the home folder's", std::nullopt, (dir / "bin1").string(),
       dir / "home" / ".local" / "bin" / "codex"},
  };
  // Both a folder and a missing file named as the explicit path fall through to PATH. bin1 holds
  // only codex-link and no codex, so the last case reaches the home folder's program.
  for (const Case& c : cases) {
    CliSearchEnv env;
    env.codex_cli_path = c.codex_cli_path;
    env.path = c.path;
    env.home = dir / "home";
    EXPECT_EQ(find_codex_cli(env), c.expected) << c.what;
  }

  CliSearchEnv nothing;
  nothing.path = (dir / "bin1").string();
  nothing.home = dir / "nohome";
  EXPECT_EQ(find_codex_cli(nothing), std::nullopt);
}

TEST(CodexCli, EmptyPathEntryNeverFindsTheWorkingFolder) {
  testing::TempDir dir;
  make_program(dir / "codex");
  fs::path before = fs::current_path();
  // The working folder holds a codex program, so a search that read ':' as the current folder
  // would find it. The old folder is restored before the assertion, so a failure cannot leave the
  // process in the temporary folder.
  fs::current_path(dir.path());
  CliSearchEnv env;
  env.path = ":";
  env.home = dir / "nohome";
  std::optional<fs::path> found = find_codex_cli(env);
  fs::current_path(before);
  EXPECT_EQ(found, std::nullopt);
}

}  // namespace
}  // namespace zorvane::quota
