/*
 * Tests HttpsClient against a loopback TlsTestServer. The client hands the response head and then
 * the body chunks to a ResponseHandler. A failure comes back as a RequestFailure whose kind tells
 * whether no response came, the body failed, or the handler refused. Trust comes from the CA file
 * the server writes, and the time limit spans the whole exchange. media_type is tested at the end.
 */
#include "net/https_client.h"

#include <gtest/gtest.h>

#include <atomic>

#include "net/request_checks.h"
#include "net/tls_test_server.h"
#include "testing/testing.h"

namespace zorvane::net {
namespace {

using testing::http_response;
using testing::HttpRequest;
using testing::ServerConnection;
using testing::TempDir;
using testing::TlsTestServer;

// Keeps what the client delivered; refuses where told to.
class RecordingHandler : public ResponseHandler {
 public:
  // Records every head it is given. heads_ staying at 1 shows that interim heads are not
  // delivered.
  Status on_head(const ResponseHead& head) override {
    head_ = head;
    ++heads_;
    if (refuse_head_) return make_error("head refused");
    return {};
  }
  Status on_chunk(std::string_view bytes) override {
    body_.append(bytes);
    ++chunks_;
    // The size is checked after appending, so the chunk that trips the limit is already in body_.
    if (refuse_after_ && body_.size() > *refuse_after_) return make_error("too much");
    return {};
  }

  bool refuse_head_ = false;
  std::optional<size_t> refuse_after_;
  ResponseHead head_;
  int heads_ = 0;
  int chunks_ = 0;
  std::string body_;
};

class HttpsClientTest : public ::testing::Test {
 protected:
  // The client trusts only the server's own CA file. The default 20-second limit is far above what
  // these exchanges need.
  std::optional<RequestFailure> get(TlsTestServer& server, RecordingHandler& handler,
                                    std::chrono::seconds timeout = std::chrono::seconds(20),
                                    const std::vector<std::string>& headers = {},
                                    std::optional<std::string> user_agent = std::nullopt) {
    ClientOptions options;
    options.total_timeout = timeout;
    options.ca_bundle = server.ca_file();
    options.user_agent = std::move(user_agent);
    Result<HttpsClient> client = HttpsClient::create(options);
    EXPECT_TRUE(client.ok());
    return client->get(server.origin() + "/pricing.json", headers, handler);
  }

  TempDir dir_;
};

TEST_F(HttpsClientTest, DeliversHeadAndBodyAndSendsOnlyTheGivenHeaders) {
  // A 100,000-byte body is large enough to arrive in more than one chunk.
  const std::string body(100000, 'x');
  TlsTestServer server(dir_.path(), [&](const HttpRequest&, ServerConnection& c) {
    // Of the two Content-Type headers, the head keeps the first.
    c.send(http_response(
        200, "OK", {"Content-Type: application/json; charset=utf-8", "Content-Type: text/plain"},
        body));
  });
  RecordingHandler handler;
  EXPECT_EQ(get(server, handler, std::chrono::seconds(20), {"Cache-Control: no-cache"}),
            std::nullopt);
  EXPECT_EQ(handler.heads_, 1);
  EXPECT_EQ(handler.head_.status, 200);
  EXPECT_EQ(handler.head_.content_type, "application/json; charset=utf-8");
  EXPECT_EQ(handler.head_.content_length, body.size());
  EXPECT_EQ(handler.body_, body);
  EXPECT_GT(handler.chunks_, 1);

  // Only the given Cache-Control header is sent, with no User-Agent.
  testing::expect_one_uncached_get(server, "/pricing.json");
}

TEST_F(HttpsClientTest, SendsTheUserAgentWhenGiven) {
  TlsTestServer server(dir_.path(), [](const HttpRequest&, ServerConnection& c) {
    c.send(http_response(204, "No Content", {}, ""));
  });
  RecordingHandler handler;
  EXPECT_EQ(get(server, handler, std::chrono::seconds(20), {}, "Zorvane/0.2.25"), std::nullopt);
  EXPECT_EQ(handler.head_.status, 204);
  EXPECT_EQ(server.requests().at(0).header("User-Agent"), "Zorvane/0.2.25");
}

TEST_F(HttpsClientTest, HandsEveryStatusOverAndNeverFollowsARedirect) {
  // Each status arrives with a Location. One recorded request and the "moved" body show the
  // redirect is never followed.
  for (int status : {302, 301, 404, 599}) {
    SCOPED_TRACE(status);
    TlsTestServer server(dir_.path(), [&](const HttpRequest& r, ServerConnection& c) {
      if (r.target == "/elsewhere") {
        c.send(http_response(200, "OK", {}, "followed"));
      } else {
        c.send(http_response(status, "Whatever", {"Location: /elsewhere"}, "moved"));
      }
    });
    RecordingHandler handler;
    EXPECT_EQ(get(server, handler), std::nullopt);
    EXPECT_EQ(handler.head_.status, status);
    EXPECT_EQ(handler.body_, "moved");
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST_F(HttpsClientTest, SkipsInterimAnswersAndHasNoLengthForChunkedBodies) {
  TlsTestServer server(dir_.path(), [](const HttpRequest&, ServerConnection& c) {
    // The 100 Continue head is skipped. The chunked body yields no content length and arrives
    // decoded as "hello world".
    c.send("HTTP/1.1 100 Continue\r\nContent-Type: text/plain\r\n\r\n");
    c.send(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
        "Connection: close\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  });
  RecordingHandler handler;
  EXPECT_EQ(get(server, handler), std::nullopt);
  EXPECT_EQ(handler.heads_, 1);
  EXPECT_EQ(handler.head_.status, 200);
  EXPECT_EQ(handler.head_.content_type, "application/json");
  EXPECT_EQ(handler.head_.content_length, std::nullopt);
  EXPECT_EQ(handler.body_, "hello world");
}

TEST_F(HttpsClientTest, ARefusedHeadEndsTheTransferBeforeTheBody) {
  TlsTestServer server(dir_.path(), [](const HttpRequest&, ServerConnection& c) {
    // The head declares 2,000,000 bytes and then the server stalls. Refusing the head ends the
    // transfer with no chunk delivered.
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n");
    c.stall(std::chrono::seconds(30));
  });
  RecordingHandler handler;
  handler.refuse_head_ = true;
  std::optional<RequestFailure> failure = get(server, handler);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, RequestFailure::Kind::kRefused);
  EXPECT_EQ(failure->message, "head refused");
  EXPECT_EQ(handler.head_.content_length, 2000000u);
  EXPECT_EQ(handler.chunks_, 0);
}

TEST_F(HttpsClientTest, ARefusedChunkEndsTheTransfer) {
  TlsTestServer server(dir_.path(), [](const HttpRequest&, ServerConnection& c) {
    c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    // Sends up to 1000 pieces of 16,384 bytes, stopping when a send fails. Refusing past 50,000
    // bytes must leave far less than 16,384,000 bytes received.
    const std::string piece(16384, 'y');
    for (int i = 0; i < 1000 && c.send(piece); ++i) {
    }
  });
  RecordingHandler handler;
  handler.refuse_after_ = 50000;
  std::optional<RequestFailure> failure = get(server, handler);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, RequestFailure::Kind::kRefused);
  EXPECT_EQ(failure->message, "too much");
  EXPECT_LT(handler.body_.size(), 1000u * 16384);
}

TEST_F(HttpsClientTest, AnUntrustedCertificateGetsNoResponse) {
  // The server certificate is signed by a second, unknown authority. The handshake fails, so no
  // request reaches the server.
  TlsTestServer server(
      dir_.path(),
      [](const HttpRequest&, ServerConnection& c) { c.send(http_response(200, "OK", {}, "x")); },
      TlsTestServer::Options{.untrusted_certificate = true});
  RecordingHandler handler;
  std::optional<RequestFailure> failure = get(server, handler);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, RequestFailure::Kind::kNoResponse);
  EXPECT_EQ(failure->message,
            "error sending request for url (" + server.origin() + "/pricing.json)");
  EXPECT_EQ(handler.heads_, 0);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpsClientTest, TheSystemStoreDoesNotTrustTheTestAuthority) {
  TlsTestServer server(dir_.path(), [](const HttpRequest&, ServerConnection& c) {
    c.send(http_response(200, "OK", {}, "x"));
  });
  // Default options use the system's roots, which do not include the test authority.
  Result<HttpsClient> client = HttpsClient::create(ClientOptions{});
  ASSERT_TRUE(client.ok());
  RecordingHandler handler;
  std::optional<RequestFailure> failure = client->get(server.origin() + "/", {}, handler);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, RequestFailure::Kind::kNoResponse);
}

TEST_F(HttpsClientTest, TheTimeLimitCoversWaitingForTheHeadAndReadingTheBody) {
  {
    // A server that never answers leaves no head, so the timeout is kNoResponse.
    TlsTestServer server(dir_.path(), [](const HttpRequest&, ServerConnection& c) {
      c.stall(std::chrono::seconds(30));
    });
    RecordingHandler handler;
    std::optional<RequestFailure> failure = get(server, handler, std::chrono::seconds(1));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, RequestFailure::Kind::kNoResponse);
    EXPECT_TRUE(failure->timed_out);
    EXPECT_EQ(failure->message,
              "operation timed out for url (" + server.origin() + "/pricing.json)");
  }
  {
    TlsTestServer server(dir_.path(), [](const HttpRequest&, ServerConnection& c) {
      // Three of the ten declared bytes arrive before the stall. The timeout becomes a body
      // failure, and "abc" is still delivered.
      c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
      c.stall(std::chrono::seconds(30));
    });
    RecordingHandler handler;
    std::optional<RequestFailure> failure = get(server, handler, std::chrono::seconds(1));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, RequestFailure::Kind::kBody);
    EXPECT_TRUE(failure->timed_out);
    EXPECT_EQ(failure->message,
              "operation timed out for url (" + server.origin() + "/pricing.json)");
    EXPECT_EQ(handler.body_, "abc");
  }
}

TEST_F(HttpsClientTest, ABodyCutShortIsABodyFailure) {
  TlsTestServer server(dir_.path(), [](const HttpRequest&, ServerConnection& c) {
    // The connection closes after 3 of 10 declared bytes, which is a body failure and not a
    // timeout.
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nabc");
  });
  RecordingHandler handler;
  std::optional<RequestFailure> failure = get(server, handler);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, RequestFailure::Kind::kBody);
  EXPECT_FALSE(failure->timed_out);
  EXPECT_EQ(failure->message,
            "error decoding response body for url (" + server.origin() + "/pricing.json)");
}

TEST_F(HttpsClientTest, RefusesPlainHttpAndClosedPorts) {
  Result<HttpsClient> client = HttpsClient::create(ClientOptions{});
  ASSERT_TRUE(client.ok());
  RecordingHandler handler;
  // Plain http and a closed port both fail before any response, with the same message form.
  for (const char* url : {"http://127.0.0.1:1/x", "https://127.0.0.1:1/x"}) {
    std::optional<RequestFailure> failure = client->get(url, {}, handler);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, RequestFailure::Kind::kNoResponse);
    EXPECT_EQ(failure->message, std::string("error sending request for url (") + url + ")");
  }
  EXPECT_EQ(handler.heads_, 0);
}

// Keeps the text before ';', trimmed and with its case kept. A DEL or a non-ASCII byte anywhere in
// the value gives "".
TEST(MediaTypeTest, KeepsTheTextBeforeTheParametersAndRefusesOddBytes) {
  EXPECT_EQ(media_type(std::nullopt), "");
  EXPECT_EQ(media_type("application/json"), "application/json");
  EXPECT_EQ(media_type(" application/json ; charset=utf-8"), "application/json");
  EXPECT_EQ(media_type("\tApplication/JSON"), "Application/JSON");
  EXPECT_EQ(media_type("application/json\x7F"), "");
  EXPECT_EQ(media_type("application/json; name=\xC3\xA9"), "");
}

}  // namespace
}  // namespace zorvane::net
