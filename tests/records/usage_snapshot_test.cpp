/*
 * Tests the usage-snapshot record: writing a UsageSnapshot as JSON text, reading stored text back,
 * building a snapshot from an app-server rate-limit answer, and choosing a usage mode from a
 * snapshot and a provider. Small helpers write a snapshot to a string, parse JSON so that a
 * repeated key keeps its later value, and take the answer with id 6 out of a fixture transcript.
 * Most tests are tables that compare either the written text or the exact error message. Because
 * of that, the writer's key order and number format are part of every expectation.
 */
#include "records/usage_snapshot.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "util/json_read.h"

namespace zorvane::records {
namespace {

using namespace std::chrono_literals;

// 2026-12-16T07:56:15.999Z: the fraction must be dropped, not rounded.
const rfc3339::Nanos kObservedAt{std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + 7h +
                                 56min + 15s + 999ms};

// The tables compare snapshots through this text, so two snapshots count as equal exactly when
// they write the same bytes.
std::string written(const UsageSnapshot& s) {
  std::string out;
  serialize_usage_snapshot(s, out);
  return out;
}

// A parse failure is recorded as a non-fatal test failure and yields a default json::Value. The
// calling test then goes on and fails on its own checks instead of dereferencing an empty result.
json::Value parse_value(std::string_view text) {
  json::ParseOptions options;
  options.keep_last_duplicate = true;  // how an app-server answer line is read
  json::ParseResult parsed = json::parse(text, options);
  EXPECT_TRUE(parsed.ok()) << parsed.error.text() << " in " << text;
  return parsed.ok() ? *parsed.value : json::Value();
}

// The member of the first line of an app-server transcript whose `id` is the integer 6.
json::Value answer_to_rate_limit_request(const std::string& file_name) {
  // The whole fixture is read into memory and split on newlines; each line is taken to be one JSON
  // message.
  std::istringstream lines(testing::read_file(testing::fixtures_dir() / "app-server" / file_name));
  std::string line;
  while (std::getline(lines, line)) {
    json::Value v = parse_value(line);
    // A line that is not an object, or that has no id, is skipped rather than reported.
    const json::Value* id = v.is_object() ? v.find("id") : nullptr;
    // Only a non-negative integer id equal to 6 matches, so an id given as a string is passed
    // over.
    if (id && id->is_integer() && !id->is_negative() && id->as_uint64_raw() == 6) return v;
  }
  // ADD_FAILURE does not stop the test. The empty value returned here makes the callers' later
  // find() and pointer() checks fail instead.
  ADD_FAILURE() << "no answer to id 6 in " << file_name;
  return json::Value();
}

// UsageWindow members go in the order scope, used percent, remaining percent, window minutes and
// reset time, as the written text in the next test shows. Limit name and secondary are left absent
// so that they appear as null.
UsageSnapshot sample_snapshot() {
  UsageSnapshot s;
  s.observed_at = "2026-12-16T07:56:15Z";
  s.source = "app-server";
  s.limit_id = "codex";
  s.plan_type = "plus";
  s.primary = UsageWindow{"primary", 12, 88, 300, 1797408181};
  return s;
}

// The integer percents 12 and 88 are written as 12.0 and 88.0 because percents are doubles and
// always carry a fraction, while windowMinutes and resetsAt stay integers. Absent optional members
// are written as null rather than left out.
TEST(RecordsUsageSnapshotTest, WritesAllKeysInOrderWithNullForAbsent) {
  EXPECT_EQ(written(sample_snapshot()),
            R"({"observedAt":"2026-12-16T07:56:15Z","source":"app-server","limitId":"codex",)"
            R"("limitName":null,"planType":"plus","primary":{"scope":"primary",)"
            R"("usedPercent":12.0,"remainingPercent":88.0,"windowMinutes":300,)"
            R"("resetsAt":1797408181},"secondary":null})");

  std::string window;
  // A NaN percent is written as null. Negative minutes and reset times pass through unchanged, and
  // 37.5 keeps its fraction as given.
  serialize_usage_window({"secondary", 37.5, std::nan(""), -1, -1797408181}, window);
  EXPECT_EQ(window, R"({"scope":"secondary","usedPercent":37.5,"remainingPercent":null,)"
                    R"("windowMinutes":-1,"resetsAt":-1797408181})");
}

// The round trip covers escaping (a quote, a newline and non-ASCII text in limitName), fractional
// percents such as 0.1 and 99.9, and a bare snapshot that has only observedAt set.
TEST(RecordsUsageSnapshotTest, WrittenSnapshotReadsBackTheSame) {
  UsageSnapshot full = sample_snapshot();
  full.limit_name = "GPT \"Codex\" 额度\n";
  full.secondary = UsageWindow{"secondary", 0.1, 99.9, 10080, 0};
  UsageSnapshot bare;
  bare.observed_at = "2026-01-01T00:00:00Z";
  for (const UsageSnapshot& s : {sample_snapshot(), full, bare}) {
    std::string text = written(s);
    SCOPED_TRACE(text);
    Result<UsageSnapshot> back = deserialize_usage_snapshot(text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    // Comparing with operator== rather than through the written text checks that reading restores
    // every field.
    EXPECT_TRUE(*back == s);
  }
}

// Exactly one of change and error is set: change builds the expected snapshot from a default one,
// and error gives the exact failure message.
struct StoredCase {
  const char* text;
  std::function<void(UsageSnapshot&)> change;  // applied to an empty snapshot
  const char* error = nullptr;
};

// usedPercent given as the integer 5 must be accepted for a double field, next to remainingPercent
// written as 95.0.
constexpr const char* kWindow =
    R"({"scope":"primary","usedPercent":5,"remainingPercent":95.0,"windowMinutes":300,)"
    R"("resetsAt":7})";

TEST(RecordsUsageSnapshotTest, ReadsStoredTextByTheRecordRules) {
  // with_window is a named string so that its c_str() stays valid while the cases vector, which
  // holds only the pointer, is in use.
  const std::string with_window = std::string(R"({"observedAt":"t","primary":)") + kWindow + "}";
  const std::vector<StoredCase> cases = {
      {R"({"observedAt":"t"})", [](UsageSnapshot& s) { s.observed_at = "t"; }},
      {R"({"observedAt":"t","source":"app-server","limitId":null,"limitName":"n",)"
       R"("planType":null,"primary":null,"secondary":null,"other":[1,{"a":2}]})",
       [](UsageSnapshot& s) {
         // Here null for limitId, planType and both windows reads as absent, and the unknown key
         // "other" is skipped together with its nested value.
         s.observed_at = "t";
         // source may be left out, as in the first case, but a later case shows it may not be
         // null.
         s.source = "app-server";
         s.limit_name = "n";
       }},
      {with_window.c_str(),
       [](UsageSnapshot& s) {
         s.observed_at = "t";
         // The integer 5 from kWindow lands in the double percent unchanged.
         s.primary = UsageWindow{"primary", 5, 95, 300, 7};
       }},
      {R"(["t","s",null,null,"pro",null,["secondary",1.5,98.5,60,9]])",
       [](UsageSnapshot& s) {
         // The array form lists all seven members in field order: observedAt, source, limitId,
         // limitName, planType, primary, secondary. A window may itself be a five-element array.
         s.observed_at = "t";
         s.source = "s";
         s.plan_type = "pro";
         s.secondary = UsageWindow{"secondary", 1.5, 98.5, 60, 9};
       }},
      {R"({"source":"app-server"})", nullptr, "missing field `observedAt` at line 1 column 23"},
      {R"({"observedAt":"t","source":null})", nullptr,
       "invalid type: null, expected a string at line 1 column 28"},
      {R"({"observedAt":"t","observedAt":"u"})", nullptr,
       "duplicate field `observedAt` at line 1 column 30"},
      {R"({"observedAt":"t","primary":{"scope":"primary","usedPercent":5,)"
       R"("remainingPercent":95,"windowMinutes":300}})",
       nullptr, "missing field `resetsAt` at line 1 column 105"},
      {R"({"observedAt":"t","primary":{"scope":"primary","usedPercent":5,)"
       R"("remainingPercent":95,"windowMinutes":300.0,"resetsAt":0}})",
       nullptr, "invalid type: floating point `300.0`, expected i64 at line 1 column 102"},
      {R"({"observedAt":"t","primary":{"scope":"primary","usedPercent":null,)"
       R"("remainingPercent":95,"windowMinutes":300,"resetsAt":0}})",
       nullptr, "invalid type: null, expected f64 at line 1 column 62"},
      {R"({"observedAt":"t","primary":["primary",5,95,300]})", nullptr,
       "invalid length 4, expected struct UsageWindow with 5 elements at line 1 column 48"},
      {R"(["t","s",null,null,null,null])", nullptr,
       "invalid length 6, expected struct UsageSnapshot with 7 elements at line 1 column 29"},
      {R"(["t","s",null,null,null,null,null,null])", nullptr,
       "trailing characters at line 1 column 35"},
      {R"({"observedAt":"t","primary":"full"})", nullptr,
       "invalid type: string \"full\", expected struct UsageWindow at line 1 column 29"},
      {R"({"observedAt":"t"} x)", nullptr, "trailing characters at line 1 column 20"},
      {"", nullptr, "EOF while parsing a value at line 1 column 0"},
  };
  // Error columns count bytes from 1 and point where the reader stopped. For example, the missing
  // observedAt is reported at column 23, the closing brace of the 23-byte text, and empty text
  // gives column 0.
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.text);
    Result<UsageSnapshot> r = deserialize_usage_snapshot(c.text);
    if (c.error) {
      // The streamed message is built only when the assertion fails, that is when r holds a value,
      // so *r is valid there.
      ASSERT_FALSE(r.ok()) << written(*r);
      EXPECT_EQ(r.error().message, c.error);
    } else {
      // Likewise r.error() is reached only when r failed.
      ASSERT_TRUE(r.ok()) << r.error().message;
      UsageSnapshot expected;
      // The expected snapshot starts from default members and receives only the case's changes.
      c.change(expected);
      EXPECT_EQ(written(*r), written(expected));
    }
  }
}

// The result member of the signed-in answer is parsed at the fixed observation time kObservedAt.
TEST(RecordsUsageSnapshotTest, SignedInAnswerBecomesSnapshot) {
  json::Value answer = answer_to_rate_limit_request("rate-limits-signed-in.jsonl");
  const json::Value* result = answer.find("result");
  ASSERT_NE(result, nullptr);
  Result<UsageSnapshot> s = parse_rate_limits_response(*result, kObservedAt);
  ASSERT_TRUE(s.ok()) << s.error().message;
  // Remaining percents are derived as 100 minus used: 37 gives 63.0 and 12 gives 88.0.
  EXPECT_EQ(written(*s),
            R"({"observedAt":"2026-12-16T07:56:15Z","source":"app-server","limitId":"codex",)"
            R"("limitName":null,"planType":"plus","primary":{"scope":"primary",)"
            R"("usedPercent":37.0,"remainingPercent":63.0,"windowMinutes":300,)"
            R"("resetsAt":1797408181},"secondary":{"scope":"secondary","usedPercent":12.0,)"
            R"("remainingPercent":88.0,"windowMinutes":10080,"resetsAt":1797490981}})");
  // Two positive window lengths and no provider give the subscription mode.
  EXPECT_EQ(determine_usage_mode(*s, std::nullopt), UsageMode::kSubscription);
}

// The not-signed-in transcript answers id 6 with an error object and no result, so there is
// nothing to hand to parse_rate_limits_response.
TEST(RecordsUsageSnapshotTest, NotSignedInAnswerHasNoResult) {
  json::Value answer = answer_to_rate_limit_request("rate-limits-not-signed-in.jsonl");
  EXPECT_EQ(answer.find("result"), nullptr);
  // The path is a JSON Pointer. The assertion comes first so that the dereference below never
  // meets null.
  ASSERT_NE(answer.pointer("/error/message"), nullptr);
  EXPECT_EQ(answer.pointer("/error/message")->as_string(),
            "codex account authentication required to read rate limits");
}

// Without a time argument, observedAt comes from the clock. Bracketing it between formatted
// strings taken before and after works because these fixed-width UTC strings sort in time order.
TEST(RecordsUsageSnapshotTest, ObservedAtDefaultsToNowInWholeSeconds) {
  json::Value result = parse_value(R"({"rateLimits":{}})");
  std::string before = rfc3339::format_utc_seconds_z(rfc3339::now());
  Result<UsageSnapshot> s = parse_rate_limits_response(result);
  std::string after = rfc3339::format_utc_seconds_z(rfc3339::now());
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_GE(s->observed_at, before);
  EXPECT_LE(s->observed_at, after);
  // Twenty characters is the seconds-only form YYYY-MM-DDTHH:MM:SSZ, which has no fraction.
  EXPECT_EQ(s->observed_at.size(), 20u);
}

struct AnswerCase {
  const char* result;
  const char* snapshot;  // the written snapshot, from "limitId" on; or nullptr
  const char* error = nullptr;
};

// The first case shows the clamping. Used 120 would leave -20 and becomes 0.0; used -5 would leave
// 105 and becomes 100.0. A window without windowDurationMins or resetsAt gets 0 for each. When a
// bucket named by the map key is chosen, it replaces the top-level bucket completely, and its
// missing limitId falls back to the default id.
TEST(RecordsUsageSnapshotTest, AnswersMapToWindowsAndBuckets) {
  const std::vector<AnswerCase> cases = {
      // Remaining share is clamped into 0..100; used share is kept as given.
      {R"({"rateLimits":{"primary":{"usedPercent":120,"windowDurationMins":300,"resetsAt":1},)"
       R"("secondary":{"usedPercent":-5,"windowDurationMins":60,"resetsAt":2}}})",
       R"("limitId":"codex","limitName":null,"planType":null,"primary":{"scope":"primary",)"
       R"("usedPercent":120.0,"remainingPercent":0.0,"windowMinutes":300,"resetsAt":1},)"
       R"("secondary":{"scope":"secondary","usedPercent":-5.0,"remainingPercent":100.0,)"
       R"("windowMinutes":60,"resetsAt":2}})"},
      {R"({"rateLimits":{"limitId":"other","limitName":"L","planType":"pro",)"
       R"("primary":{"usedPercent":37.5},"secondary":null,"credits":{"x":1}},"extra":1})",
       R"("limitId":"other","limitName":"L","planType":"pro","primary":{"scope":"primary",)"
       R"("usedPercent":37.5,"remainingPercent":62.5,"windowMinutes":0,"resetsAt":0},)"
       R"("secondary":null})"},
      // Only the key "codex", exactly, picks a bucket of the map.
      {R"({"rateLimits":{"limitId":"general"},"rateLimitsByLimitId":{"Codex":{"limitId":"C"}}})",
       R"("limitId":"general","limitName":null,"planType":null,"primary":null,)"
       R"("secondary":null})"},
      {R"({"rateLimits":{"limitId":"general"},"rateLimitsByLimitId":null})",
       R"("limitId":"general","limitName":null,"planType":null,"primary":null,)"
       R"("secondary":null})"},
      {R"({"rateLimits":{"limitId":"general"},"rateLimitsByLimitId":{}})",
       R"("limitId":"general","limitName":null,"planType":null,"primary":null,)"
       R"("secondary":null})"},
      {R"({"rateLimits":{"limitId":"general"},"rateLimitsByLimitId":{"other":{},)"
       R"("codex":{"planType":"team","secondary":{"usedPercent":1e1}}}})",
       R"("limitId":"codex","limitName":null,"planType":"team","primary":null,)"
       R"("secondary":{"scope":"secondary","usedPercent":10.0,"remainingPercent":90.0,)"
       R"("windowMinutes":0,"resetsAt":0}})"},
      // The array forms hold exactly their members.
      {R"([[null,null,"plus",[50,10080,3],null],null])",
       R"("limitId":"codex","limitName":null,"planType":"plus","primary":{"scope":"primary",)"
       R"("usedPercent":50.0,"remainingPercent":50.0,"windowMinutes":10080,"resetsAt":3},)"
       R"("secondary":null})"},
      // A repeated key of the answer line keeps its later value.
      {R"({"rateLimits":{"limitId":"a","limitId":"b"}})",
       R"("limitId":"b","limitName":null,"planType":null,"primary":null,"secondary":null})"},
      {"null", nullptr,
       "Codex 实时额度格式不兼容：invalid type: null, expected struct RateLimitsResponse"},
      {"{}", nullptr, "Codex 实时额度格式不兼容：missing field `rateLimits`"},
      {R"({"rateLimits":null})", nullptr,
       "Codex 实时额度格式不兼容：invalid type: null, expected struct RateLimitBucketResponse"},
      {R"({"rateLimits":{"primary":{"windowDurationMins":300}}})", nullptr,
       "Codex 实时额度格式不兼容：missing field `usedPercent`"},
      {R"({"rateLimits":{"primary":{"usedPercent":"37"}}})", nullptr,
       "Codex 实时额度格式不兼容：invalid type: string \"37\", expected f64"},
      {R"({"rateLimits":{"primary":{"usedPercent":37,"windowDurationMins":300.0}}})", nullptr,
       "Codex 实时额度格式不兼容：invalid type: floating point `300.0`, expected i64"},
      {R"({"rateLimits":{"primary":{"usedPercent":37,"resetsAt":9223372036854775808}}})", nullptr,
       "Codex 实时额度格式不兼容：invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"rateLimits":{"limitId":7}})", nullptr,
       "Codex 实时额度格式不兼容：invalid type: integer `7`, expected a string"},
      {R"({"rateLimits":{},"rateLimitsByLimitId":[]})", nullptr,
       "Codex 实时额度格式不兼容：invalid type: sequence, expected a map"},
      // Every bucket of the map is read, not only the chosen one.
      {R"({"rateLimits":{},"rateLimitsByLimitId":{"codex":{},"spark":{"primary":5}}})", nullptr,
       "Codex 实时额度格式不兼容：invalid type: integer `5`, expected struct "
       "RateLimitWindowResponse"},
      {R"([{}])", nullptr,
       "Codex 实时额度格式不兼容：invalid length 1, expected struct RateLimitsResponse with 2 "
       "elements"},
      {R"([{},null,null])", nullptr,
       "Codex 实时额度格式不兼容：invalid length 3, expected fewer elements in array"},
      {R"([[null,null,null,null],null])", nullptr,
       "Codex 实时额度格式不兼容：invalid length 4, expected struct RateLimitBucketResponse "
       "with 5 elements"},
      {R"({"rateLimits":{"primary":[37,300]}})", nullptr,
       "Codex 实时额度格式不兼容：invalid length 2, expected struct RateLimitWindowResponse "
       "with 3 elements"},
  };
  // Error messages here carry a fixed prefix followed by the reader's text, without the line and
  // column that stored text reports.
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.result);
    // parse_value keeps the later of repeated keys, which is why the case with two limitId values
    // yields "b".
    Result<UsageSnapshot> r = parse_rate_limits_response(parse_value(c.result), kObservedAt);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << written(*r);
      EXPECT_EQ(r.error().message, c.error);
    } else {
      ASSERT_TRUE(r.ok()) << r.error().message;
      // Every successful case writes the same observedAt and source. observedAt is the
      // whole-second form of kObservedAt, so only the part from limitId on differs between cases.
      EXPECT_EQ(written(*r), std::string(R"({"observedAt":"2026-12-16T07:56:15Z",)"
                                         R"("source":"app-server",)") +
                                 c.snapshot);
    }
  }
}

TEST(RecordsUsageModeTest, ProviderAndWindowsDecideTheMode) {
  // Only the window lengths vary between snapshots; the percents and the reset time are fixed.
  auto with_windows = [](std::optional<int64_t> primary, std::optional<int64_t> secondary) {
    UsageSnapshot s;
    if (primary) s.primary = UsageWindow{"primary", 1, 99, *primary, 0};
    if (secondary) s.secondary = UsageWindow{"secondary", 1, 99, *secondary, 0};
    return std::optional<UsageSnapshot>(s);
  };
  const std::optional<UsageSnapshot> none;
  struct Case {
    std::optional<UsageSnapshot> snapshot;
    std::optional<std::string> provider;
    UsageMode mode;
  };
  // The table shows the rules. With no snapshot, the mode is unknown for no provider or the
  // accepted provider word in any letter case, and third party for any other provider. With a
  // snapshot, the mode is subscription only if the provider is absent or is that word in any case
  // (no trimming, so a trailing space or an empty string fails) and at least one window is longer
  // than zero minutes. Otherwise it is third party.
  const std::vector<Case> cases = {
      {none, std::nullopt, UsageMode::kUnknown},
      {none, "openai", UsageMode::kUnknown},
      {none, "OpenAI", UsageMode::kUnknown},
      {none, "azure", UsageMode::kThirdParty},
      {with_windows(300, std::nullopt), std::nullopt, UsageMode::kSubscription},
      {with_windows(0, 10080), "OPENAI", UsageMode::kSubscription},
      {with_windows(300, 10080), "ollama", UsageMode::kThirdParty},
      {with_windows(300, 10080), "openai ", UsageMode::kThirdParty},
      {with_windows(300, 10080), "", UsageMode::kThirdParty},
      {with_windows(0, std::nullopt), std::nullopt, UsageMode::kThirdParty},
      {with_windows(-5, 0), "openai", UsageMode::kThirdParty},
      {with_windows(std::nullopt, std::nullopt), std::nullopt, UsageMode::kThirdParty},
  };
  for (const Case& c : cases) {
    // Cases without a provider all trace as "(none)", and the empty provider traces as an empty
    // string.
    SCOPED_TRACE(c.provider.value_or("(none)"));
    EXPECT_EQ(determine_usage_mode(c.snapshot, c.provider), c.mode);
  }
  // These are the exact spellings that usage_mode_word returns for each mode.
  EXPECT_EQ(usage_mode_word(UsageMode::kSubscription), "subscription");
  EXPECT_EQ(usage_mode_word(UsageMode::kThirdParty), "thirdParty");
  EXPECT_EQ(usage_mode_word(UsageMode::kUnknown), "unknown");
}

}  // namespace
}  // namespace zorvane::records
