/*
 * Tests how the pricing and update services pick their origin. Without overrides each uses a
 * built-in https origin and no CA bundle. A test override is taken only when it is an https origin
 * on a loopback host, and the CA bundle path comes with it.
 */
#include "net/endpoints.h"

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace zorvane::net {
namespace {

using testing::ScopedEnv;

TEST(EndpointsTest, BuiltInOriginsUseTheSystemsRoots) {
  ScopedEnv no_pricing("ZORVANE_TEST_PRICING_ORIGIN", std::nullopt);
  ScopedEnv no_update("ZORVANE_TEST_UPDATE_ORIGIN", std::nullopt);
  Service pricing = pricing_service();
  Service update = update_service();
  EXPECT_TRUE(pricing.origin.starts_with("https://"));
  EXPECT_TRUE(update.origin.starts_with("https://"));
  EXPECT_EQ(pricing.ca_bundle, std::nullopt);
  EXPECT_EQ(update.ca_bundle, std::nullopt);
}

TEST(EndpointsTest, TheTestSwitchTakesOnlyLoopbackOrigins) {
  // Read before any override is set, so it holds the built-in origin.
  const std::string built_in = update_service().origin;
  struct Case {
    const char* origin;
    bool taken;
  };
  const Case cases[] = {
      {"https://127.0.0.1:8443", true},
      {"https://localhost:1", true},
      {"https://[::1]:8443", true},
      {"https://127.1.2.3", true},
      {"http://127.0.0.1:8443", false},
      {"https://example.com", false},
      {"https://10.0.0.1", false},
      {"https://127.0.0.1.example.com", false},
      {"not a url", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    // Both variables are set in every case. A rejected origin also drops the bundle.
    ScopedEnv origin("ZORVANE_TEST_UPDATE_ORIGIN", c.origin);
    ScopedEnv bundle("ZORVANE_TEST_CA_BUNDLE", "/ca.pem");
    Service s = update_service();
    if (c.taken) {
      EXPECT_EQ(s.origin, c.origin);
      EXPECT_EQ(s.ca_bundle, std::filesystem::path("/ca.pem"));
    } else {
      EXPECT_EQ(s.origin, built_in);
      EXPECT_EQ(s.ca_bundle, std::nullopt);
    }
  }
}

}  // namespace
}  // namespace zorvane::net
