// The real Codex CLI logs of tests/fixtures and the receipts each must give.
#ifndef ZORVANE_TESTS_INGEST_FIXTURE_CASES_H_
#define ZORVANE_TESTS_INGEST_FIXTURE_CASES_H_

#include <filesystem>
#include <string>
#include <vector>

#include "records/token_usage.h"
#include "testing/testing.h"

namespace zorvane::ingest::testing {

// One receipt a fixture log must give: its title and its six token counts in TokenUsage's field
// order.
struct ExpectedReceipt {
  std::string title;
  records::TokenUsage usage;
};

struct FixtureCase {
  std::string name;  // folder below codex-logs, laid out like a Codex home
  std::string model;
  std::vector<ExpectedReceipt> receipts;
};

inline const std::vector<FixtureCase>& fixture_cases() {
  // Built once, on the first call. An empty usage {} stands for a turn that has no usage, with
  // every count zero. The first two cases expect the same receipts from logs in different folders.
  static const std::vector<FixtureCase> cases = {
      {"standard-cli-0.120",
       "gpt-5-mock",
       {{"TOOLCALL first turn", {3022, 300, 0, 36, 3, 3058}},
        {"second turn plain", {3011, 300, 0, 33, 3, 3044}},
        {"NOUSAGE fourth turn", {}}}},
      {"standard-cli-0.177",
       "gpt-5-mock",
       {{"TOOLCALL first turn", {3022, 300, 0, 36, 3, 3058}},
        {"second turn plain", {3011, 300, 0, 33, 3, 3044}},
        {"NOUSAGE fourth turn", {}}}},
      {"single-turn-cli-0.177", "gpt-5-mock", {{"", {1011, 100, 0, 13, 1, 1024}}}},
      {"abort-then-resume-cli-0.177", "gpt-5-mock", {{"", {2011, 200, 0, 23, 2, 2034}}}},
      {"cache-write-cli-0.177", "gpt-5.6", {{"", {3022, 300, 21, 36, 3, 3058}}}},
  };
  return cases;
}

inline std::filesystem::path fixture_home(const FixtureCase& c) {
  // Each case's folder is laid out like a home, so it can be passed straight to the driver's
  // --codex-home.
  return zorvane::testing::fixtures_dir() / "codex-logs" / c.name;
}

// The one session log of a case.
inline std::filesystem::path fixture_log(const FixtureCase& c) {
  // Returns the first regular .jsonl file met. The walk order is unspecified, so this relies on
  // each case holding one log. An empty path comes back when there is none.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(fixture_home(c))) {
    if (entry.is_regular_file() && entry.path().extension() == ".jsonl") return entry.path();
  }
  return {};
}

}  // namespace zorvane::ingest::testing

#endif  // ZORVANE_TESTS_INGEST_FIXTURE_CASES_H_
