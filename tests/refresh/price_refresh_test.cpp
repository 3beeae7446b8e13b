/*
 * Tests fetching the cloud price list into a pricing store over TLS, the refresh command that
 * always emits an event, and the periodic refresh loop. Each test gets a fresh temporary directory
 * and a store loaded from a cache path that does not exist yet, so the store starts on the bundled
 * list. A local TLS server answers with fixed responses, or stalls, to drive each outcome. The
 * checks cover the result, the error recorded in the store, the active source and whether the
 * cache file was written.
 */
#include "refresh/price_refresh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "net/request_checks.h"
#include "net/tls_test_server.h"
#include "refresh/price_lists.h"
#include "shell/headless_desktop.h"
#include "testing/testing.h"

namespace zorvane::refresh {
namespace {

using test::bundled_list;
using test::list_updated_at;
using testing::answer;
using testing::http_response;
using testing::HttpRequest;
using testing::ServerConnection;
using testing::TempDir;
using testing::TlsTestServer;

class PriceRefreshTest : public ::testing::Test {
 protected:
  PriceRefreshTest() {
    // No cache file exists yet, so loading must still succeed, and the store starts on the bundled
    // list.
    Result<pricing::PricingStore> store = pricing::load_pricing_state(cache_path());
    EXPECT_TRUE(store.ok());
    store_.emplace(std::move(store).value());
  }

  std::filesystem::path cache_path() const { return dir_.path() / "data" / "pricing-cache.json"; }
  net::Service service(const TlsTestServer& server) const {
    return net::Service{server.origin(), server.ca_file()};
  }
  // The recorded error is read back through a snapshot of the store.
  std::optional<std::string> recorded_error() const {
    return pricing::pricing_snapshot(*store_).error;
  }

  TempDir dir_;
  std::optional<pricing::PricingStore> store_;
};

// A success clears an earlier recorded error. A Content-Type with a charset parameter still counts
// as JSON.
TEST_F(PriceRefreshTest, AcceptsANewerListAndKeepsItsBytesInTheCache) {
  const std::string list = list_updated_at("2026-10-01T00:00:00Z");
  TlsTestServer server(
      dir_.path(),
      answer(http_response(200, "OK", {"Content-Type: application/json; charset=utf-8"}, list)));
  pricing::record_refresh_error(*store_, "earlier failure");
  Status result = fetch_cloud_price_list(*store_, service(server));
  ASSERT_TRUE(result.ok()) << result.error().message;

  pricing::PricingSnapshot snapshot = pricing::pricing_snapshot(*store_);
  EXPECT_EQ(snapshot.source, pricing::PricingSource::kCloud);
  EXPECT_EQ(snapshot.error, std::nullopt);
  EXPECT_EQ(snapshot.catalog->updated_at, "2026-10-01T00:00:00Z");
  EXPECT_EQ(testing::read_file(cache_path()), list);

  // Exactly one GET must reach the server, and it must not be served from a cache.
  testing::expect_one_uncached_get(server, "/pricing.json");
}

// An updatedAt equal to the active one is not older, so fetching the same list again is accepted.
TEST_F(PriceRefreshTest, AListEqualToTheActiveOneIsAcceptedAgain) {
  TlsTestServer server(
      dir_.path(),
      answer(http_response(200, "OK", {"Content-Type: application/json"}, bundled_list())));
  EXPECT_TRUE(fetch_cloud_price_list(*store_, service(server)).ok());
  EXPECT_TRUE(fetch_cloud_price_list(*store_, service(server)).ok());
  EXPECT_EQ(pricing::pricing_snapshot(*store_).source, pricing::PricingSource::kCloud);
}

struct RefusalCase {
  const char* name;
  std::string response;
  std::string text;
};

// Any status other than 200 is refused, including redirects. The type must be application/json in
// lower case, optionally with parameters, and only the first Content-Type header counts. The limit
// is 1 MB, 1048576 bytes, so one byte more is refused whether declared or counted. In every case
// the store keeps the bundled source, writes no cache and records the same text it returns.
TEST_F(PriceRefreshTest, RefusesEveryBadAnswerWithItsTextAndChangesNothingElse) {
  const std::string json_type = "Content-Type: application/json";
  const std::string newer = list_updated_at("2026-10-01T00:00:00Z");
  const RefusalCase cases[] = {
      {"redirect", http_response(302, "Found", {"Location: /pricing2.json", json_type}, newer),
       "官网价格服务返回 HTTP 302 Found"},
      {"no content", http_response(204, "No Content", {json_type}, ""),
       "官网价格服务返回 HTTP 204 No Content"},
      {"not found", http_response(404, "Nope", {json_type}, "{}"),
       "官网价格服务返回 HTTP 404 Not Found"},
      {"unknown status", http_response(599, "Odd", {json_type}, newer),
       "官网价格服务返回 HTTP 599 <unknown status code>"},
      {"upper case type", http_response(200, "OK", {"Content-Type: Application/JSON"}, newer),
       "官网价格服务未返回 JSON"},
      {"text type", http_response(200, "OK", {"Content-Type: text/plain"}, newer),
       "官网价格服务未返回 JSON"},
      {"json5 type", http_response(200, "OK", {"Content-Type: application/json5"}, newer),
       "官网价格服务未返回 JSON"},
      {"no type", http_response(200, "OK", {}, newer), "官网价格服务未返回 JSON"},
      {"second type ignored",
       http_response(200, "OK", {"Content-Type: text/html", json_type}, newer),
       "官网价格服务未返回 JSON"},
      {"declared too long",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1048577\r\n\r\n",
       "价格清单超过 1 MB"},
      {"undeclared too long",
       http_response(200, "OK", {json_type}, std::string(1048577, ' '), false),
       "价格清单超过 1 MB"},
      {"older list", http_response(200, "OK", {json_type}, list_updated_at("2026-09-29T23:59:59Z")),
       "拒绝过期的云端价格清单"},
      {"cut short",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 500\r\n"
       "Connection: close\r\n\r\n{\"schemaVersion\"",
       "价格清单下载中断"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Capturing c by reference is fine because each server is destroyed at the end of its
    // iteration.
    TlsTestServer server(dir_.path(), [&](const HttpRequest&, ServerConnection& conn) {
      conn.send(c.response);
      // A declared-too-long answer never sends its body: the client must not wait for it.
      if (c.response.find("1048577\r\n\r\n") != std::string::npos) {
        conn.stall(std::chrono::seconds(30));
      }
    });
    Status result = fetch_cloud_price_list(*store_, service(server));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.text);
    EXPECT_EQ(recorded_error(), c.text);
    EXPECT_EQ(pricing::pricing_snapshot(*store_).source, pricing::PricingSource::kBundled);
    EXPECT_FALSE(std::filesystem::exists(cache_path()));
  }
}

// A list that reaches the pricing code but is rejected there returns a non-empty message. That
// same message is recorded, and no cache file is written.
TEST_F(PriceRefreshTest, AListThePricingRefusesGivesItsMessage) {
  TlsTestServer server(dir_.path(),
                       answer(http_response(200, "OK", {"Content-Type: application/json"},
                                            "{\"schemaVersion\": 1}")));
  Status result = fetch_cloud_price_list(*store_, service(server));
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(result.error().message.empty());
  EXPECT_EQ(recorded_error(), result.error().message);
  EXPECT_FALSE(std::filesystem::exists(cache_path()));
}

// An untrusted certificate, a timeout and a closed port all give the same unreachable text.
TEST_F(PriceRefreshTest, NoResponseIsUnreachable) {
  {
    // An untrusted certificate.
    TlsTestServer server(dir_.path(), answer(http_response(200, "OK", {}, "")),
                         TlsTestServer::Options{.untrusted_certificate = true});
    Status result = fetch_cloud_price_list(*store_, service(server));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "无法连接官网价格服务");
  }
  {
    // A server that never answers, against a short limit.
    TlsTestServer server(dir_.path(), [](const HttpRequest&, ServerConnection& c) {
      c.stall(std::chrono::seconds(30));
    });
    // The third argument is the time limit; one second stops the attempt well before the
    // thirty-second stall ends.
    Status result = fetch_cloud_price_list(*store_, service(server), std::chrono::seconds(1));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "无法连接官网价格服务");
  }
  {
    // A closed port.
    Status result =
        fetch_cloud_price_list(*store_, net::Service{"https://127.0.0.1:1", std::nullopt});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "无法连接官网价格服务");
  }
  // Only the last failure's text remains recorded.
  EXPECT_EQ(recorded_error(), "无法连接官网价格服务");
}

// Once the headers have arrived, a stalled body counts as an interrupted download rather than as
// an unreachable server.
TEST_F(PriceRefreshTest, ABodyThatStallsPastTheLimitIsInterrupted) {
  TlsTestServer server(dir_.path(), [](const HttpRequest&, ServerConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{");
    c.stall(std::chrono::seconds(30));
  });
  Status result = fetch_cloud_price_list(*store_, service(server), std::chrono::seconds(1));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "价格清单下载中断");
}

// The pricing-updated event with a null payload is emitted once per call, after a refusal as well
// as after a success. A later success clears the recorded refusal.
TEST_F(PriceRefreshTest, TheCommandAlwaysEmitsTheEvent) {
  TlsTestServer server(dir_.path(),
                       answer(http_response(200, "OK", {"Content-Type: application/json"},
                                            list_updated_at("2026-09-01T00:00:00Z"))));
  shell::HeadlessDesktop desktop;
  Status refused = refresh_pricing(*store_, desktop, service(server));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "拒绝过期的云端价格清单");
  EXPECT_EQ(recorded_error(), "拒绝过期的云端价格清单");
  ASSERT_EQ(desktop.events_named("pricing-updated").size(), 1u);
  EXPECT_EQ(desktop.events_named("pricing-updated")[0].payload_json, "null");

  server.set_handler(answer(http_response(200, "OK", {"Content-Type: application/json"},
                                          list_updated_at("2026-10-02T00:00:00Z"))));
  EXPECT_TRUE(refresh_pricing(*store_, desktop, service(server)).ok());
  EXPECT_EQ(recorded_error(), std::nullopt);
  EXPECT_EQ(desktop.events_named("pricing-updated").size(), 2u);
}

TEST_F(PriceRefreshTest, TheLoopRefreshesAtOnceAndThenAfterEachInterval) {
  TlsTestServer server(
      dir_.path(),
      answer(http_response(200, "OK", {"Content-Type: application/json"}, bundled_list())));
  shell::HeadlessDesktop desktop;
  Runtime runtime(Runtime::Options{1, 1});
  {
    PriceRefreshLoop loop(runtime, desktop, *store_, service(server),
                          std::chrono::milliseconds(300));
    // Constructing the loop sends no request; only start() does.
    EXPECT_TRUE(server.requests().empty());
    loop.start();
    loop.start();  // one loop, however often it is started
    // Three events mean the immediate attempt plus at least two interval attempts.
    EXPECT_TRUE(desktop.wait_for([](const auto& events) { return events.size() >= 3; },
                                 std::chrono::seconds(60)));
  }
  // Requests are counted after the loop is destroyed, and each attempt produced exactly one event.
  const size_t attempts = server.requests().size();
  EXPECT_GE(attempts, 3u);
  EXPECT_EQ(desktop.events_named("pricing-updated").size(), attempts);
  EXPECT_EQ(pricing::pricing_snapshot(*store_).source, pricing::PricingSource::kCloud);
  // Stopped for good: no attempt after the loop has gone. On one worker, timers run in the order
  // they fall due, so an attempt left scheduled would have run before a probe due two
  // intervals on.
  std::promise<void> probe_ran;
  // The probe is due two intervals after the last attempt, so any attempt still scheduled would
  // have reached the server first.
  auto probe = runtime.after(std::chrono::milliseconds(600), [&] { probe_ran.set_value(); });
  ASSERT_EQ(probe_ran.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(server.requests().size(), attempts);
}

TEST_F(PriceRefreshTest, TheLoopGoesOnAfterAFailure) {
  // The count is atomic because it is updated in the server's handler and read by the test.
  std::atomic<int> served{0};
  TlsTestServer server(dir_.path(), [&](const HttpRequest&, ServerConnection& c) {
    // Only the first request fails, with a 500; every later one serves the bundled list.
    if (served++ == 0) {
      c.send(http_response(500, "Oops", {}, ""));
    } else {
      c.send(http_response(200, "OK", {"Content-Type: application/json"}, bundled_list()));
    }
  });
  shell::HeadlessDesktop desktop;
  Runtime runtime;
  PriceRefreshLoop loop(runtime, desktop, *store_, service(server), std::chrono::milliseconds(100));
  loop.start();
  // A second event arrives only if the loop scheduled another attempt after the failed one.
  ASSERT_TRUE(desktop.wait_for([](const auto& events) { return events.size() >= 2; },
                               std::chrono::seconds(60)));
  EXPECT_GE(served.load(), 2);
}

}  // namespace
}  // namespace zorvane::refresh
