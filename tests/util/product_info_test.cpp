#include "util/product_info.h"

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "util/json_read.h"

namespace zorvane::product {
namespace {

// In the program the page shows the version the core gives it; outside the shell (the page
// in a browser, its own tests) it answers web/package.json's, which names the project's
// VERSION. A build at another version (ZORVANE_VERSION) states that one everywhere.
TEST(ProductInfo, ThePagesSampleVersionIsTheProjectsVersion) {
  const std::string text = testing::read_file(testing::source_dir() / "web" / "package.json");
  json::ParseResult package = json::parse(text);
  ASSERT_TRUE(package.ok());
  const json::Value* page_version = package.value->find("version");
  ASSERT_NE(page_version, nullptr);
  ASSERT_TRUE(page_version->is_string());
  const std::string cmake = testing::read_file(testing::source_dir() / "CMakeLists.txt");
  EXPECT_NE(cmake.find("project(zorvane VERSION " + page_version->as_string() + " "),
            std::string::npos);
}

// The identifier names the ledger's folder, the cache folder and the single-instance bus name:
// changing it strands every user's data.
TEST(ProductInfo, NameAndIdentifier) {
  EXPECT_EQ(kName, "Zorvane");
  EXPECT_EQ(kIdentifier, "cn.pellora.zorvane");
}

}  // namespace
}  // namespace zorvane::product
