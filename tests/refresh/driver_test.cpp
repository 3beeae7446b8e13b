/*
 * Runs the driver's refresh-pricing command as a separate process against a local TLS test server,
 * whose origin and CA file are passed through environment variables. Two runs in turn check that a
 * newer list is accepted and cached, and that an older one is then refused.
 */
#include <gtest/gtest.h>

#include "net/tls_test_server.h"
#include "refresh/price_lists.h"
#include "testing/testing.h"

namespace zorvane::refresh {
namespace {

using test::list_updated_at;
using testing::answer;
using testing::http_response;
using testing::TempDir;
using testing::TlsTestServer;

TEST(RefreshDriverTest, RefreshesTheLedgerFoldersPricing) {
  TempDir dir;
  const std::string list = list_updated_at("2026-10-01T00:00:00Z");
  TlsTestServer server(dir.path(),
                       answer(http_response(200, "OK", {"Content-Type: application/json"}, list)));
  const std::vector<std::string> env = {"ZORVANE_TEST_PRICING_ORIGIN=" + server.origin(),
                                        "ZORVANE_TEST_CA_BUNDLE=" + server.ca_file().string()};
  const std::string data = (dir.path() / "ledger").string();
  // On success, standard output holds the event line and then a null result line.
  testing::ProcessResult ok = testing::run_driver({"refresh-pricing", "--data", data}, "", env);
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_EQ(ok.out, "{\"event\":\"pricing-updated\",\"payload\":null}\nnull\n");
  // The cache file holds the served bytes unchanged.
  EXPECT_EQ(testing::read_file(dir.path() / "ledger" / "pricing-cache.json"), list);

  // The cached list is now active, so the same answer one second older is refused.
  server.set_handler(answer(http_response(200, "OK", {"Content-Type: application/json"},
                                          list_updated_at("2026-09-30T23:59:59Z"))));
  testing::ProcessResult refused =
      testing::run_driver({"refresh-pricing", "--data", data}, "", env);
  // On refusal the exit code is 1 and the event line is still printed, but no result line follows.
  // The refusal text goes to standard error with a newline.
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "{\"event\":\"pricing-updated\",\"payload\":null}\n");
  EXPECT_EQ(refused.err, "拒绝过期的云端价格清单\n");
}

}  // namespace
}  // namespace zorvane::refresh
