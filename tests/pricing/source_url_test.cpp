#include "pricing/source_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/result.h"
#include "util/url.h"

namespace zorvane::pricing {
namespace {

TEST(SourceUrlTest, AllowedAddresses) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://example.com/pricing", true},
      {"HTTPS://Example.COM/pricing", true},  // the scheme and host fold to lower case
      {"https://example.com", true},
      {"https://example.com:8443/p?q=1#frag", true},
      {"https://example.com:/p", true},
      {"  https://example.com/p\t", true},  // C0 and space trimmed
      {"ht\ntps://exa\tmple.com/p", true},  // tab and newline removed anywhere
      {"https:example.com/p", true},        // slashes are optional for special schemes
      {"https:\\\\example.com\\p", true},   // backslashes count as slashes
      {"https:////example.com", true},
      {"https://@example.com/p", true},  // an empty user name is no user name
      {"https://:@example.com/p", true},
      {"https://127.0.0.1/p", true},
      {"https://[::1]:443/p", true},
      {"https://ex%41mple.com/", true},
      {"https://xn--fsq.example/", true},
      {"http://example.com/pricing", false},
      {"ftp://example.com/pricing", false},
      {"file:///etc/passwd", false},
      {"mailto:someone@example.com", false},
      {"https://user@example.com/p", false},
      {"https://user:pw@example.com/p", false},
      {"https://:pw@example.com/p", false},
      {"https://a@b@example.com/p", false},
      {"https://user@/p", false},  // credentials but no host
      {"https:///", false},        // no host
      {"https://", false},
      {"https://example.com:65536/", false},
      {"https://example.com:12a/", false},
      {"https://exa mple.com/", false},
      {"https://exa<mple.com/", false},
      {"https://exa%25mple.com/", false},  // decodes to a forbidden '%'
      {"https://ex%00ample.com/", false},
      {"https://b\xC3\xBC"
       "cher.example/",
       false},  // not ASCII: no IDNA mapping here
      {"https://[::1/", false},
      {"https://[1:2:3:4:5:6:7:8:9]/", false},
      {"https://[::1::2]/", false},
      {"https://[::ffff:1.2.3.4]/", true},
      {"https://[::ffff:1.2.3.256]/", false},
      {"https://1.2.3.4.5/", false},
      {"https://256.0.0.1/", false},
      {"https://0x7f.1/", true},
      {"https://09.1.1.1/", false},     // 09 is a bad octal number
      {"https://example.123/", false},  // ends in a number that is no IPv4 address
      {"https://example.com.", true},
      {"/pricing", false},
      {"example.com/pricing", false},
      {"1https://example.com", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_allowed_source_url_text(c.url), c.allowed) << c.url;
  }
}

// The parts the rule reads, as the shared parser hands them over.
TEST(SourceUrlTest, ParsedParts) {
  Result<Url> url = parse_url("HTTPS://u%20:p@Example.COM:0443/x");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->username, "u%20");
  EXPECT_EQ(url->password, "p");
  EXPECT_FALSE(url->port.has_value());  // 443 is the scheme's default
  EXPECT_TRUE(is_allowed_source_url(Url{.scheme = "https", .host = "example.com"}));
  EXPECT_FALSE(is_allowed_source_url(*url));

  url = parse_url("https://a@b:c@host:8080");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->username, "a%40b");
  EXPECT_EQ(url->password, "c");
  EXPECT_EQ(url->port, 8080);

  struct HostCase {
    std::string url;
    std::string host;
  };
  const std::vector<HostCase> hosts = {
      {"https://0x7f.1/", "127.0.0.1"},
      {"https://2130706433/", "127.0.0.1"},
      {"https://0177.0.0.1/", "127.0.0.1"},
      {"https://1.2.3.4./", "1.2.3.4"},
      {"https://[0:0:0:0:0:0:0:1]/", "[::1]"},
      {"https://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]"},
      {"https://[::ffff:192.168.0.1]/", "[::ffff:c0a8:1]"},
      {"https://[2001:DB8::]/", "[2001:db8::]"},
  };
  for (const HostCase& c : hosts) {
    Result<Url> parsed = parse_url(c.url);
    ASSERT_TRUE(parsed.ok()) << c.url;
    EXPECT_EQ(parsed->host, c.host) << c.url;
  }

  url = parse_url("mailto:x@example.com");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->scheme, "mailto");
  EXPECT_FALSE(url->host.has_value());
  EXPECT_FALSE(is_allowed_source_url(*url));
}

}  // namespace
}  // namespace zorvane::pricing
