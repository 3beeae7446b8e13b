/*
 * Tests SemVer parsing, ordering and the newer-version check. parse_semver must accept exactly the
 * Semantic Versioning grammar and round-trip each string through to_string. compare_semver orders
 * by precedence and then by build metadata, and same_version must be false for every distinct pair
 * in the ordering list. is_newer_version parses both strings and names which side was invalid.
 */
#include "updater/semver.h"

#include <gtest/gtest.h>

#include "updater/manifest.h"

namespace zorvane::updater {
namespace {

// Accepted forms include hyphen runs inside identifiers, build identifiers with leading zeros
// (+001) and a major of 18446744073709551615, the 64-bit maximum, while one more is refused.
// Refused forms cover leading zeros in the core or prerelease, empty identifiers, spaces, a fourth
// core part and non-ASCII bytes.
TEST(SemVerTest, ParsesExactlyTheStandardsForms) {
  for (const char* valid :
       {"0.0.0", "0.2.25", "1.2.3-alpha", "1.2.3-alpha.1", "1.2.3-0.3.7", "1.2.3-x.7.z.92",
        "1.2.3-x-y-z.--", "1.2.3+build", "1.2.3+001", "1.2.3-rc.1+exp.sha.5114f85",
        "18446744073709551615.0.0", "1.2.3----RC-SNAPSHOT.12.9.1--.12+788"}) {
    SCOPED_TRACE(valid);
    std::optional<SemVer> v = parse_semver(valid);
    ASSERT_TRUE(v.has_value());
    // The output must match the input byte for byte, so nothing is normalized, build metadata
    // included.
    EXPECT_EQ(v->to_string(), valid);
  }
  for (const char* invalid : {"",
                              "v0.2.26",
                              "0.2",
                              "0.02.1",
                              "01.2.3",
                              "1.2.03",
                              "1.2.3-01",
                              "1.2.3-",
                              "1.2.3+",
                              "1.2.3-a..b",
                              "1.2.3+a..b",
                              "1.2.3-a_b",
                              " 1.2.3",
                              "1.2.3 ",
                              "1.2.3.4",
                              "18446744073709551616.0.0",
                              "1.2.3-\xC3\xA9",
                              "1.2.-3",
                              "a.b.c",
                              "1..3"}) {
    SCOPED_TRACE(invalid);
    EXPECT_FALSE(parse_semver(invalid).has_value());
  }
}

// A prerelease sorts below its release, and build metadata breaks the tie after precedence. The
// list fixes that digits-only build identifiers compare by value before letters, and that on equal
// value the longer form sorts later: +0 comes before +00, and +1.a before +01.
TEST(SemVerTest, OrdersByPrecedenceThenBuildMetadata) {
  // Each strictly below the next.
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                             "1.0.0-rc.1",  "1.0.0",         "1.0.0+0",
                             "1.0.0+00",    "1.0.0+1",       "1.0.0+1.a",
                             "1.0.0+01",    "1.0.0+a",       "1.0.0+b",
                             "1.0.0+b.1",   "1.0.1",         "1.1.0",
                             "2.0.0",       "10.0.0"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
    SemVer a = *parse_semver(ascending[i]);
    SemVer b = *parse_semver(ascending[i + 1]);
    EXPECT_EQ(compare_semver(a, b), std::strong_ordering::less);
    EXPECT_EQ(compare_semver(b, a), std::strong_ordering::greater);
    EXPECT_FALSE(same_version(a, b));
  }
  EXPECT_TRUE(same_version(*parse_semver("1.0.0-rc.1+x"), *parse_semver("1.0.0-rc.1+x")));
}

TEST(SemVerTest, AnswersWhetherTheLatestIsNewer) {
  // Build metadata alone makes a version newer (0.2.25+1), while a prerelease of the same core
  // (0.2.25-beta) ranks below it and is not newer.
  EXPECT_EQ(is_newer_version("0.2.25", "0.2.26-beta").value(), true);
  EXPECT_EQ(is_newer_version("0.2.25", "0.2.25-beta").value(), false);
  EXPECT_EQ(is_newer_version("0.2.25", "0.2.25+1").value(), true);
  EXPECT_EQ(is_newer_version("0.2.25", "0.2.25").value(), false);
  EXPECT_EQ(is_newer_version("0.2.25", "0.3.0").value(), true);
  EXPECT_EQ(is_newer_version("x", "0.2.26").error().message, "当前应用版本号无效");
  EXPECT_EQ(is_newer_version("0.2.25", "v0.2.26").error().message, "官方版本号格式无效");
  EXPECT_EQ(parse_current_version()->to_string(), "0.2.25");
}

}  // namespace
}  // namespace zorvane::updater
