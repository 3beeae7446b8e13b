// Checks of what the loopback server received, shared by the tests of the clients that fetch
// the price list. Thread-compatible.
#ifndef ZORVANE_TESTS_NET_REQUEST_CHECKS_H_
#define ZORVANE_TESTS_NET_REQUEST_CHECKS_H_

#include <gtest/gtest.h>

#include <string_view>

#include "net/tls_test_server.h"

namespace zorvane::testing {

// `server` got exactly one request: a GET of `target` asking for no cached copy, with
// libcurl's own Accept and no User-Agent.
inline void expect_one_uncached_get(const TlsTestServer& server, std::string_view target) {
  ASSERT_EQ(server.requests().size(), 1u);
  const HttpRequest request = server.requests()[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, target);
  EXPECT_EQ(request.header("Cache-Control"), "no-cache");
  EXPECT_EQ(request.header("Accept"), "*/*");
  EXPECT_EQ(request.header("User-Agent"), std::nullopt);
}

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_NET_REQUEST_CHECKS_H_
