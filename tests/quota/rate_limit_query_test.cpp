/*
 * Runs query_live_rate_limits end to end against scripted servers and checks either the resulting
 * snapshot or the exact failure text. Each FakeAppServer script records its process group, starts
 * a background sleep, reads the three request lines, prints canned output and then either exits or
 * keeps running. In every case the query must send the initialize request, the initialized
 * notification and the rate-limit request, match the answer by id 6, and leave no process of the
 * server's group alive. Further tests cover the default and a short timeout, servers that never
 * read or exit at once, a missing or non-executable program, and the driver's output and exit
 * code.
 */
#include "quota/rate_limit_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "quota/app_server_protocol.h"
#include "quota/fake_app_server.h"
#include "testing/testing.h"
#include "util/rfc3339.h"

namespace zorvane::quota {
namespace {

using testing::FakeAppServer;
using After = FakeAppServer::After;

// kInit answers the initialize request with id 0 and kNote is a notification without an id. The
// query has to skip both while it waits for id 6.
constexpr const char* kInit = "{\"id\":0,\"result\":{\"userAgent\":\"x\"}}\n";
constexpr const char* kNote = "{\"method\":\"remoteControl/status/changed\",\"params\":{}}\n";
// usedPercent 37 and 12 become remainingPercent 63 and 88, that is 100 minus used, and
// windowDurationMins becomes window_minutes.
constexpr const char* kResult =
    "{\"rateLimits\":{\"limitId\":\"codex\",\"primary\":{\"usedPercent\":37,"
    "\"windowDurationMins\":300,\"resetsAt\":1797408181},\"secondary\":{\"usedPercent\":12,"
    "\"windowDurationMins\":10080,\"resetsAt\":1797490981},\"planType\":\"plus\"}}";

// Wraps a body as the answer to id 6, the id that kRateLimitsRequest carries.
std::string answer(const std::string& body) { return "{\"id\":6," + body + "}\n"; }

QueryOptions options_for(const FakeAppServer& server) {
  QueryOptions options;
  // An explicit path to an existing file is the first candidate the search tries, so PATH and the
  // home folder never come into play.
  options.env.codex_cli_path = server.path().string();
  return options;
}

void expect_fixture_quota(const records::UsageSnapshot& s) {
  EXPECT_EQ(s.source, "app-server");
  EXPECT_EQ(s.limit_id, "codex");
  EXPECT_EQ(s.plan_type, "plus");
  ASSERT_TRUE(s.primary.has_value());
  EXPECT_EQ(s.primary->scope, "primary");
  EXPECT_DOUBLE_EQ(s.primary->used_percent, 37.0);
  EXPECT_DOUBLE_EQ(s.primary->remaining_percent, 63.0);
  EXPECT_EQ(s.primary->window_minutes, 300);
  ASSERT_TRUE(s.secondary.has_value());
  EXPECT_DOUBLE_EQ(s.secondary->used_percent, 12.0);
  EXPECT_DOUBLE_EQ(s.secondary->remaining_percent, 88.0);
  EXPECT_EQ(s.secondary->window_minutes, 10080);
  // observed_at is stamped when the query runs, as RFC 3339 UTC ending in Z. The 30-second margin
  // allows for slow machines.
  std::optional<rfc3339::Timestamp> observed = rfc3339::parse(s.observed_at);
  ASSERT_TRUE(observed.has_value()) << s.observed_at;
  EXPECT_LT(std::chrono::abs(rfc3339::now() - observed->utc), std::chrono::seconds(30));
  EXPECT_EQ(s.observed_at.back(), 'Z');
}

struct Case {
  const char* what;
  std::string output;
  // With kKeepRunning the script's output stays open, so any case that ends must be ended by the
  // query's own reading and not by end of input.
  After after;
  // Empty: a snapshot like the fixture's is expected; else the failure text, or its start
  // when `prefix_only`.
  std::string failure;
  bool prefix_only = false;
};

TEST(RateLimitQuery, FakeServers) {
  // 128 brackets is one level beyond the 127 that the protocol test accepts.
  const std::string deep(128, '[');
  // The cases fix these rules. A key given twice keeps its last value. Only the integer 6 matches,
  // not "6" or 6.0. A non-JSON or empty line fails the query instead of being skipped. A line may
  // hold at most 1048576 bytes: the (1 << 20) - 13 case fills that exactly, since its braces and
  // quotes add 13 bytes and the CRLF is not counted, while 3 << 20 bytes overflow it. An error
  // member, even a null one, wins over a result.
  const Case cases[] = {
      {"answer after the id-0 answer and a notification",
       std::string(kInit) + kNote + answer(std::string("\"result\":") + kResult),
       After::kKeepRunning, ""},
      {"CRLF line ends",
       "{\"id\":0,\"result\":{}}\r\n" +
           std::string(kNote).insert(std::string(kNote).size() - 1, "\r") +
           "{\"id\":6,\"result\":" + kResult + "}\r\n",
       After::kKeepRunning, ""},
      {"answer as the last line without a line feed, then the end",
       std::string(kInit) + "{\"id\":6,\"result\":" + kResult + "}", After::kExit, ""},
      {"a key given twice counts with its last value",
       "{\"id\":5,\"id\":6,\"result\":null,\"result\":" + std::string(kResult) + "}\n",
       After::kKeepRunning, ""},
      {"a line longer than the read buffer before the answer",
       "{\"method\":\"x\",\"params\":\"" + std::string(20000, 'a') + "\"}\n[1,2]\n7\n\"s\"\n" +
           answer(std::string("\"result\":") + kResult),
       After::kKeepRunning, ""},
      {"id \"6\" and 6.0 do not match, then the end",
       "{\"id\":\"6\",\"result\":{}}\n{\"id\":6.0,\"result\":{}}\n{\"id\":-6}\n", After::kExit,
       "Codex App Server 未返回实时额度"},
      {"exits without answering", "", After::kExit, "Codex App Server 未返回实时额度"},
      {"a line that never ends, then silence", std::string(3 << 20, 'x'), After::kKeepRunning,
       "Codex App Server 返回了无效 JSON：line longer than 1048576 bytes"},
      {"a line of exactly the largest length before the answer",
       "{\"method\":\"" + std::string((1 << 20) - 13, 'x') + "\"}\r\n" +
           answer(std::string("\"result\":") + kResult),
       After::kKeepRunning, ""},
      {"a log line before the answer",
       std::string(kInit) + "WARN starting\n" + answer(std::string("\"result\":") + kResult),
       After::kKeepRunning, "Codex App Server 返回了无效 JSON：expected value at line 1 column 1"},
      {"an empty line before the answer", "\n" + answer(std::string("\"result\":") + kResult),
       After::kKeepRunning, "Codex App Server 返回了无效 JSON：EOF while parsing a value", true},
      {"nesting deeper than 127 levels", deep + "\n", After::kKeepRunning,
       "Codex App Server 返回了无效 JSON：recursion limit exceeded", true},
      {"a line that is not UTF-8", "{\"method\":\"\xff\"}\n", After::kKeepRunning,
       "读取 Codex App Server 响应失败：stream did not contain valid UTF-8"},
      {"error with a message",
       answer("\"error\":{\"code\":-32600,\"message\":\"codex account authentication required "
              "to read rate limits\"}"),
       After::kKeepRunning,
       "Codex 实时额度查询失败：codex account authentication required to read rate limits"},
      {"error without a message", answer("\"error\":{\"code\":-32600}"), After::kKeepRunning,
       "Codex 实时额度查询失败：未知错误"},
      {"error with a message that is no string", answer("\"error\":{\"message\":5}"),
       After::kKeepRunning, "Codex 实时额度查询失败：未知错误"},
      {"a null error beside a result: the failure wins",
       answer(std::string("\"error\":null,\"result\":") + kResult), After::kKeepRunning,
       "Codex 实时额度查询失败：未知错误"},
      {"neither error nor result", answer("\"jsonrpc\":\"2.0\""), After::kKeepRunning,
       "Codex 实时额度响应缺少 result"},
      {"a result without the bucket", answer("\"result\":{}"), After::kKeepRunning,
       "Codex 实时额度格式不兼容：missing field `rateLimits`", true},
      {"a null result", answer("\"result\":null"), After::kKeepRunning,
       "Codex 实时额度格式不兼容：", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new server and temporary folder, so its received and pid files never mix
    // with another case's.
    FakeAppServer server(c.output, c.after);
    Result<records::UsageSnapshot> result = query_live_rate_limits(options_for(server));
    if (c.failure.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().message;
      expect_fixture_quota(*result);
    } else {
      ASSERT_FALSE(result.ok());
      if (c.prefix_only) {
        EXPECT_TRUE(result.error().message.starts_with(c.failure)) << result.error().message;
      } else {
        EXPECT_EQ(result.error().message, c.failure);
      }
    }
    // Every case, failing ones included, must have sent the same three request lines, which the
    // script's head -n 3 stored.
    EXPECT_EQ(server.received(), initialize_request() + std::string(kInitializedNotification) +
                                     std::string(kRateLimitsRequest));
    // group_gone looks at the recorded process group, background sleep included, so the query has
    // to end the whole group and not only its direct child.
    EXPECT_TRUE(server.group_gone()) << "processes of the server's group are left";
  }
}

TEST(RateLimitQuery, RealServerAnswersFromTheFixtures) {
  // The fixture files hold recorded server output. The signed-out fixture must turn into the error
  // message that its answer carries.
  for (const char* name : {"rate-limits-signed-in.jsonl", "rate-limits-not-signed-in.jsonl"}) {
    SCOPED_TRACE(name);
    FakeAppServer server(testing::read_file(testing::fixtures_dir() / "app-server" / name),
                         After::kKeepRunning);
    Result<records::UsageSnapshot> result = query_live_rate_limits(options_for(server));
    if (std::string(name).find("not-signed-in") != std::string::npos) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().message,
                "Codex 实时额度查询失败：codex account authentication required to read rate "
                "limits");
    } else {
      ASSERT_TRUE(result.ok()) << result.error().message;
      expect_fixture_quota(*result);
    }
    EXPECT_TRUE(server.group_gone());
  }
}

// The query waits 12 s for the answer by default; the silent server below is given a short
// limit so the suite does not wait them out.
TEST(RateLimitQuery, TheAnswerIsAwaitedTwelveSecondsByDefault) {
  // Only the default value is checked here, so the suite never actually waits twelve seconds.
  EXPECT_EQ(QueryOptions{}.timeout, std::chrono::seconds(12));
}

TEST(RateLimitQuery, SilentServerTimesOut) {
  FakeAppServer server(kInit, After::kKeepRunning);
  QueryOptions options = options_for(server);
  // kInit is printed, but no id-6 answer follows and the script keeps running, so only the timeout
  // can end the query.
  options.timeout = std::chrono::milliseconds(400);
  auto start = std::chrono::steady_clock::now();
  Result<records::UsageSnapshot> result = query_live_rate_limits(options);
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Codex 实时额度查询超时");
  // The wait must be at least the timeout and well under 30 seconds. This shows the query gave up
  // on its own rather than waiting out the script's 300-second sleep.
  EXPECT_GE(waited, options.timeout);
  EXPECT_LT(waited, std::chrono::seconds(30));
  EXPECT_TRUE(server.group_gone());
}

TEST(RateLimitQuery, ServerThatNeverReadsItsInput) {
  // The requests fit the pipe, so they are written even though nobody reads them.
  FakeAppServer server(answer(std::string("\"result\":") + kResult), After::kKeepRunning,
                       /*read_requests=*/false);
  // The answer is read even though the script never reads its input.
  Result<records::UsageSnapshot> result = query_live_rate_limits(options_for(server));
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_TRUE(server.group_gone());
}

TEST(RateLimitQuery, ServerThatExitsAtOnce) {
  // Whether the requests still reach the pipe before the child is gone is a race; either way
  // the query fails with a clear text and leaves nothing behind.
  for (int round = 0; round < 5; ++round) {
    FakeAppServer server("", After::kExit, /*read_requests=*/false);
    Result<records::UsageSnapshot> result = query_live_rate_limits(options_for(server));
    ASSERT_FALSE(result.ok());
    const std::string& text = result.error().message;
    // Either the request write fails with EPIPE and its system text is reported, or the writes
    // succeed and the output ends without an answer.
    EXPECT_TRUE(text == "Codex App Server 未返回实时额度" ||
                text == "无法请求实时订阅额度：Broken pipe (os error 32)")
        << text;
    EXPECT_TRUE(server.group_gone());
  }
}

TEST(RateLimitQuery, NoExecutableStartsNothing) {
  testing::TempDir dir;
  QueryOptions options;
  options.env.codex_cli_path = (dir / "missing").string();
  options.env.path = dir.path().string();
  options.env.home = dir / "home";
  Result<records::UsageSnapshot> result = query_live_rate_limits(options);
  // Unless a global npm install exists on this machine, nothing is found.
  if (find_codex_cli(options.env)) GTEST_SKIP() << "a global Codex CLI is installed here";
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "未找到 Codex CLI，无法读取实时订阅额度");
}

TEST(RateLimitQuery, FileThatCannotRun) {
  testing::TempDir dir;
  testing::write_file(dir / "codex", "#!/bin/sh\n");
  // The owner can only read the file and has no execute bit, so starting it fails with EACCES,
  // reported with its system text and "os error 13".
  std::filesystem::permissions(dir / "codex", std::filesystem::perms::owner_read);
  QueryOptions options;
  options.env.codex_cli_path = (dir / "codex").string();
  Result<records::UsageSnapshot> result = query_live_rate_limits(options);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "无法启动 Codex App Server：Permission denied (os error 13)");
}

TEST(RateLimitQuery, DriverPrintsTheSnapshotOrTheError) {
  FakeAppServer good(std::string(kInit) + answer(std::string("\"result\":") + kResult),
                     After::kKeepRunning);
  // The driver runs with the argument quota, empty standard input and only CODEX_CLI_PATH added.
  // On success it prints the snapshot as JSON with camelCase keys, an explicit null limitName and
  // used and remaining percents written as 37.0 and 63.0.
  testing::ProcessResult ok =
      testing::run_driver({"quota"}, "", {"CODEX_CLI_PATH=" + good.path().string()});
  ASSERT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_NE(ok.out.find("\"source\":\"app-server\",\"limitId\":\"codex\",\"limitName\":null,"
                        "\"planType\":\"plus\",\"primary\":{\"scope\":\"primary\","
                        "\"usedPercent\":37.0,\"remainingPercent\":63.0,\"windowMinutes\":300,"
                        "\"resetsAt\":1797408181}"),
            std::string::npos)
      << ok.out;
  EXPECT_TRUE(good.group_gone());

  // An error object without a message gives the generic failure text on standard error, followed
  // by a line feed, and exit code 1.
  FakeAppServer bad(answer("\"error\":{}"), After::kKeepRunning);
  testing::ProcessResult failed =
      testing::run_driver({"quota"}, "", {"CODEX_CLI_PATH=" + bad.path().string()});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.err, "Codex 实时额度查询失败：未知错误\n");
  EXPECT_TRUE(bad.group_gone());
}

}  // namespace
}  // namespace zorvane::quota
