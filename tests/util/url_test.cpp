#include "util/url.h"

#include <gtest/gtest.h>

namespace zorvane {
namespace {

struct ResolveCase {
  const char* base;
  const char* input;
  const char* href;  // nullptr: the parse fails
};

TEST(UrlTest, ResolvesReferencesAgainstABase) {
  const ResolveCase cases[] = {
      {"https://example.com", "/downloads/a-setup.run",
       "https://example.com/downloads/a-setup.run"},
      {"https://example.com/x/y", "/downloads/../x-setup.run", "https://example.com/x-setup.run"},
      {"https://example.com", "/downloads/%2e%2E/x", "https://example.com/x"},
      {"https://example.com", "/downloads/.%2e/x", "https://example.com/x"},
      {"https://example.com", "/downloads/%2e/x", "https://example.com/downloads/x"},
      {"https://example.com", "/downloads/./x/.", "https://example.com/downloads/x/"},
      {"https://example.com", "/downloads/x/..", "https://example.com/downloads/"},
      {"https://example.com", "/../../a", "https://example.com/a"},
      {"https://example.com", "/downloads\\..\\x", "https://example.com/x"},
      {"https://example.com", "/downloads/a\\b", "https://example.com/downloads/a/b"},
      {"https://example.com", "\\\\other.org/p", "https://other.org/p"},
      {"https://example.com", "//other.org/p", "https://other.org/p"},
      {"https://example.com", "/d/a b\"<>`{}", "https://example.com/d/a%20b%22%3C%3E%60%7B%7D"},
      {"https://example.com", "/d/\xE4\xB8\xAD", "https://example.com/d/%E4%B8%AD"},
      {"https://example.com", "/d/x?q=1 '#frag `x`",
       "https://example.com/d/x?q=1%20%27#frag%20%60x%60"},
      {"https://example.com", "/d/x?a/../b", "https://example.com/d/x?a/../b"},
      {"https://example.com", "/d/%2F../x", "https://example.com/d/%2F../x"},
      {"https://example.com", "  /d/\tx\n ", "https://example.com/d/x"},
      {"https://example.com:8443", "/d", "https://example.com:8443/d"},
      {"https://example.com/a/b", "c", "https://example.com/a/c"},
      {"https://example.com/a/b", "?q", "https://example.com/a/b?q"},
      {"https://example.com/a/b", "#f", "https://example.com/a/b#f"},
      {"https://example.com", "http://evil.org/x", "http://evil.org/x"},
      {"https://example.com", "https://ex%41mple.com/", "https://example.com/"},
      {"https://example.com", "https://u:p@h/", "https://u:p@h/"},
      {"https://example.com", "https://h:99999/", nullptr},
      {"https://example.com", "https://h:12a/", nullptr},
      {"https://example.com", "https:///x", "https://x/"},
      {"https://example.com", "https://@/x", nullptr},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.input);
    Result<Url> base = parse_url(c.base);
    ASSERT_TRUE(base.ok());
    Result<Url> url = parse_url(c.input, *base);
    if (c.href == nullptr) {
      EXPECT_FALSE(url.ok());
    } else {
      ASSERT_TRUE(url.ok()) << url.error().message;
      EXPECT_EQ(url->href(), c.href);
    }
  }
}

struct AbsoluteCase {
  const char* input;
  const char* href;  // nullptr: the parse fails
};

TEST(UrlTest, ParsesAbsoluteAddressesAndHosts) {
  const AbsoluteCase cases[] = {
      {"HTTPS://Example.COM:443/", "https://example.com/"},
      {"https://example.com", "https://example.com/"},
      {"https://127.0.0.1:8443", "https://127.0.0.1:8443/"},
      {"https://0x7f.1/", "https://127.0.0.1/"},
      {"https://2130706433/", "https://127.0.0.1/"},
      {"https://0177.0.0.1/", "https://127.0.0.1/"},
      {"https://256.0.0.1/", nullptr},
      {"https://1.2.3.4.5/", nullptr},
      {"https://[::1]:8443/", "https://[::1]:8443/"},
      {"https://[0:0:0:0:0:0:0:1]/", "https://[::1]/"},
      {"https://[2001:db8:0:0:1:0:0:1]/", "https://[2001:db8::1:0:0:1]/"},
      {"https://[::ffff:192.168.0.1]/", "https://[::ffff:c0a8:1]/"},
      {"https://[::1/", nullptr},
      {"https://[1:2:3:4:5:6:7:8:9]/", nullptr},
      {"https://exa mple.com/", nullptr},
      {"https://ex%20ample.com/", nullptr},
      {"https://b\xC3\xBC\x63her.de/", nullptr},
      {"https://", nullptr},
      {"https:", nullptr},
      {"/relative", nullptr},
      {"no-scheme", nullptr},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"http://example.com:80/a", "http://example.com/a"},
      {"ftp://example.com:21/", "ftp://example.com/"},
      {"foo://Host/P", "foo://Host/P"},
      {"file:///etc/hosts", "file:///etc/hosts"},
  };
  for (const AbsoluteCase& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Url> url = parse_url(c.input);
    if (c.href == nullptr) {
      EXPECT_FALSE(url.ok()) << url->href();
    } else {
      ASSERT_TRUE(url.ok()) << url.error().message;
      EXPECT_EQ(url->href(), c.href);
    }
  }
}

TEST(UrlTest, ReportsPartsAndPorts) {
  Result<Url> url = parse_url("https://user:pa%20ss@Host.example:8443/a/b?q#f");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "user");
  EXPECT_EQ(url->password, "pa%20ss");
  EXPECT_EQ(url->host, "host.example");
  EXPECT_EQ(url->port_or_default(), 8443);
  EXPECT_EQ(url->path_text(), "/a/b");
  EXPECT_EQ(url->query, "q");
  EXPECT_EQ(url->fragment, "f");
  EXPECT_EQ(parse_url("https://h/")->port_or_default(), 443);
  EXPECT_FALSE(parse_url("https://h/")->port.has_value());
  EXPECT_EQ(parse_url("relative URL").error().message, "relative URL without a base");
  EXPECT_EQ(parse_url("https://h:x/").error().message, "invalid port number");
}

}  // namespace
}  // namespace zorvane
