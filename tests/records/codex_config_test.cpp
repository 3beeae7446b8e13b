/*
 * Tests how the configured model provider is found. model_provider_from_text scans config text,
 * and read_model_provider reads config.toml from a given home, or from a default home taken from
 * CODEX_HOME and otherwise from HOME/.codex. The cases fix the rules: only top-level lines above
 * the first table header count, the value must sit in double quotes and is kept exactly as
 * written, the first usable line wins, and text that is not valid UTF-8 anywhere yields no
 * provider.
 */
#include "records/codex_config.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace zorvane::records {
namespace {

using testing::ScopedEnv;

// provider is std::nullopt when no provider may be found; an empty string is a different result, a
// provider that was found but is empty.
struct Case {
  const char* name;
  std::string config;
  std::optional<std::string> provider;
};

TEST(RecordsCodexConfigTest, FindsTheTopLevelProviderLine) {
  // A trailing # comment makes the whole line unusable rather than being stripped, so the later
  // line wins. In the not-UTF-8 case the usable line comes before the bad bytes, yet the result is
  // still nothing, because the whole text is rejected.
  const std::vector<Case> cases = {
      {"plain", "model_provider = \"openai\"\n", "openai"},
      {"no spaces, no final line feed", "model_provider=\"azure\"", "azure"},
      {"other keys first", "model = \"gpt-5\"\n\nmodel_provider = \"ollama\"\n", "ollama"},
      {"crlf lines", "model = \"x\"\r\nmodel_provider = \"OpenAI\"\r\n", "OpenAI"},
      {"unicode white space around",
       "\xe3\x80\x80 model_provider \xc2\xa0=\t\"my provider\" \xe2\x80\x83\n", "my provider"},
      {"empty quotes", "model_provider = \"\"\n", ""},
      {"escapes kept as written", "model_provider = \"a\\\"b\"\n", "a\\\"b"},
      {"first usable line wins", "model_provider = \"first\"\nmodel_provider = \"second\"\n",
       "first"},
      {"comment after the value skips the line",
       "model_provider = \"openai\" # ours\nmodel_provider = \"later\"\n", "later"},
      {"single quotes skipped", "model_provider = 'openai'\n", std::nullopt},
      {"one quote only", "model_provider = \"\n", std::nullopt},
      {"bare value", "model_provider = openai\n", std::nullopt},
      {"key case matters", "Model_Provider = \"openai\"\n", std::nullopt},
      {"longer key", "model_provider_x = \"openai\"\n", std::nullopt},
      {"dotted key", "profiles.model_provider = \"openai\"\n", std::nullopt},
      {"only below a table header", "[profiles.work]\nmodel_provider = \"azure\"\n", std::nullopt},
      {"indented table header stops the scan",
       "model = \"x\"\n  [tools]\nmodel_provider = \"azure\"\n", std::nullopt},
      {"above the first header", "model_provider = \"azure\"\n[model_providers.azure]\n", "azure"},
      {"value holding an equals sign", "model_provider = \"a=b\"\n", "a=b"},
      {"line without equals skipped", "model_provider\nmodel_provider = \"x\"\n", "x"},
      {"empty file", "", std::nullopt},
      {"not UTF-8", "model_provider = \"openai\"\n\xff\xfe\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SCOPED_TRACE tags each failure with the case name, since every case shares this one
    // assertion.
    EXPECT_EQ(model_provider_from_text(c.config), c.provider);
  }
}

TEST(RecordsCodexConfigTest, ReadsConfigTomlInTheGivenHome) {
  testing::TempDir home;
  // A home with no config.toml in it and a home that does not exist both give nothing rather than
  // an error.
  EXPECT_EQ(read_model_provider(home.path()), std::nullopt);  // no file
  EXPECT_EQ(read_model_provider(home / "missing"), std::nullopt);

  testing::write_file(home / "config.toml", "model = \"gpt-5\"\nmodel_provider = \"azure\"\n");
  EXPECT_EQ(read_model_provider(home.path()), "azure");

  // One stray byte after an otherwise usable line is enough to make the file yield nothing.
  testing::write_file(home / "config.toml", "model_provider = \"azure\"\xc3\n");
  EXPECT_EQ(read_model_provider(home.path()), std::nullopt);

  testing::TempDir odd;
  // A directory named config.toml is treated like a missing file.
  std::filesystem::create_directory(odd / "config.toml");
  EXPECT_EQ(read_model_provider(odd.path()), std::nullopt);
}

TEST(RecordsCodexConfigTest, DefaultHomeFollowsCodexHomeThenDotCodex) {
  testing::TempDir user_home;
  testing::TempDir codex_home;
  std::filesystem::create_directory(user_home / ".codex");
  testing::write_file(user_home / ".codex" / "config.toml", "model_provider = \"dotcodex\"\n");
  testing::write_file(codex_home / "config.toml", "model_provider = \"codexhome\"\n");

  // HOME is set for the whole test, so in both blocks below the fallback HOME/.codex points at
  // user_home.
  ScopedEnv home("HOME", user_home.path().string());
  {
    ScopedEnv codex("CODEX_HOME", codex_home.path().string());
    EXPECT_EQ(read_model_provider(), "codexhome");
  }
  {
    // With CODEX_HOME given no value, the lookup falls back to HOME/.codex and finds the other
    // file.
    ScopedEnv codex("CODEX_HOME", std::nullopt);
    EXPECT_EQ(read_model_provider(), "dotcodex");
  }
}

}  // namespace
}  // namespace zorvane::records
