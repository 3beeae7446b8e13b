/*
 * Runs the driver binary as a child process, with environment variables pointing it at the
 * loopback vendor, that vendor's CA file and a temporary cache root. It then checks that
 * check-update and download-update each print the same JSON as the library calls on one line and
 * exit 0. A refused download must exit 1 and print its message to stderr.
 */
#include <gtest/gtest.h>

#include "testing/testing.h"
#include "updater/test_vendor.h"

namespace zorvane::updater {
namespace {

using test::Vendor;
using testing::TempDir;

TEST(UpdateDriverTest, ChecksAndDownloadsThroughTheDriver) {
  TempDir dir;
  Vendor vendor(dir.path());
  const std::vector<std::string> env = {
      "ZORVANE_TEST_UPDATE_ORIGIN=" + vendor.server().origin(),
      "ZORVANE_TEST_CA_BUNDLE=" + vendor.server().ca_file().string(),
      "XDG_CACHE_HOME=" + (dir.path() / "cache").string()};
  testing::ProcessResult check = testing::run_driver({"check-update"}, "", env);
  EXPECT_EQ(check.exit_code, 0) << check.err;
  EXPECT_EQ(check.out,
            "{\"currentVersion\":\"0.2.25\",\"latestVersion\":\"0.2.26\",\"available\":true,"
            "\"displaySize\":\"4.0 MB\",\"publishedAt\":\"2026-12-01T08:00:00Z\"}\n");

  testing::ProcessResult download = testing::run_driver({"download-update", "0.2.26"}, "", env);
  EXPECT_EQ(download.exit_code, 0) << download.err;
  EXPECT_EQ(download.out, "{\"version\":\"0.2.26\",\"displaySize\":\"4.0 MB\"}\n");
  EXPECT_EQ(
      testing::read_file(dir.path() / "cache/cn.pellora.zorvane/update/zorvane-update-0.2.26.run"),
      test::installer_bytes());

  // The manifest still lists 0.2.26, so asking for 0.2.27 gives the changed-release refusal.
  testing::ProcessResult changed = testing::run_driver({"download-update", "0.2.27"}, "", env);
  EXPECT_EQ(changed.exit_code, 1);
  EXPECT_EQ(changed.err, "官网版本已经变化，请重新检查更新\n");
}

}  // namespace
}  // namespace zorvane::updater
