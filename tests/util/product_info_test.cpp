#include "util/product_info.h"

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "util/json_read.h"

namespace zorvane::product {
namespace {

// The page is built and versioned by web/package.json; it must announce the same version as the
// program it is packed into.
TEST(ProductInfo, PageCarriesTheProgramsVersion) {
  const std::string text = testing::read_file(testing::source_dir() / "web" / "package.json");
  json::ParseResult package = json::parse(text);
  ASSERT_TRUE(package.ok());
  const json::Value* page_version = package.value->find("version");
  ASSERT_NE(page_version, nullptr);
  ASSERT_TRUE(page_version->is_string());
  EXPECT_EQ(page_version->as_string(), version());
}

// The identifier names the ledger's folder, the cache folder and the single-instance bus name:
// changing it strands every user's data.
TEST(ProductInfo, NameAndIdentifier) {
  EXPECT_EQ(kName, "Zorvane");
  EXPECT_EQ(kIdentifier, "cn.pellora.zorvane");
}

}  // namespace
}  // namespace zorvane::product
