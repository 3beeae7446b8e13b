/*
 * Tests how a release manifest is read, checked, resolved and fetched. read_release_manifest turns
 * a JSON body into a ReleaseManifest, either an object or an eight-element array.
 * validate_release_manifest checks its fields against an origin in a fixed order, and
 * resolve_installer_url joins the asset path to that origin. fetch_release_manifest does all of
 * this over HTTPS against a loopback TLS server. Bodies come from manifest_json with
 * ManifestFields overrides, so most cases change one field of an otherwise valid manifest, and
 * failures are compared by their exact message text.
 */
#include "updater/manifest.h"

#include <gtest/gtest.h>

#include <cctype>

#include "net/tls_test_server.h"
#include "testing/testing.h"
#include "updater/update_test_support.h"

namespace zorvane::updater {
namespace {

using test::manifest_json;
using test::ManifestFields;
using testing::answer;
using testing::http_response;
using testing::HttpRequest;
using testing::ServerConnection;
using testing::TempDir;
using testing::TlsTestServer;

constexpr const char* kOrigin = "https://zorvane.pellora.cn";
// Built once, so every manifest's size and sha256 default to this installer's byte count and
// digest unless a case overrides them.
const std::string kInstaller = test::installer_bytes();

TEST(ReleaseManifestTest, ReadsTheObjectOrTheArrayForm) {
  // Whitespace around the JSON is tolerated, and every field must come back exactly as
  // manifest_json wrote it.
  Result<ReleaseManifest> m = read_release_manifest(" " + manifest_json(kInstaller) + "\n");
  ASSERT_TRUE(m.ok()) << m.error().message;
  EXPECT_EQ(m->product, "Zorvane");
  EXPECT_EQ(m->version, "0.2.26");
  EXPECT_EQ(m->system, "Linux x64");
  EXPECT_EQ(m->size, kInstaller.size());
  EXPECT_EQ(m->display_size, "4.0 MB");
  EXPECT_EQ(m->sha256, test::sha256_hex(kInstaller));
  EXPECT_EQ(m->published_at, "2026-12-01T08:00:00Z");
  EXPECT_EQ(m->asset_path, "/downloads/zorvane-0.2.26-setup.run");

  // The array form gives the same eight fields by position: product, version, system, size,
  // display size, digest, publication time and asset path. Reading checks only shape, so a digest
  // like "ab" is accepted here and is left to validation.
  Result<ReleaseManifest> array = read_release_manifest(
      R"(["Zorvane","0.2.26","Linux x64",5,"5 B","ab","t","/downloads/x-setup.run"])");
  ASSERT_TRUE(array.ok()) << array.error().message;
  EXPECT_EQ(array->size, 5u);
  EXPECT_EQ(array->asset_path, "/downloads/x-setup.run");

  // An unknown key with any nested value, nulls included, is skipped, so inserting it right after
  // the opening brace still reads.
  std::string with_notes = manifest_json(kInstaller);
  with_notes.insert(1, R"("notes":{"any":[1,null]},)");
  EXPECT_TRUE(read_release_manifest(with_notes).ok());
}

TEST(ReleaseManifestTest, RefusesBodiesThatBreakTheReadingRules) {
  // Replacing exactly the 8 characters of the quoted key leaves the required digest key missing.
  std::string no_digest = manifest_json(kInstaller);
  no_digest.replace(no_digest.find("\"sha256\""), 8, "\"sha255\"");
  // Inserting version at the front duplicates a key, and the body is refused rather than letting
  // either value win.
  std::string twice = manifest_json(kInstaller);
  twice.insert(1, R"("version":"0.2.27",)");
  // Each body must fail reading for one of these reasons: a fractional, quoted, negative or 2^64
  // size (one past the 64-bit maximum); a null string field; an array of seven or nine elements;
  // data after the object; non-JSON or empty input; or a JSON value that is neither object nor
  // array.
  const std::string cases[] = {
      no_digest,
      twice,
      manifest_json(kInstaller, ManifestFields{.size = "2.0"}),
      manifest_json(kInstaller, ManifestFields{.size = "\"60\""}),
      manifest_json(kInstaller, ManifestFields{.size = "-1"}),
      manifest_json(kInstaller, ManifestFields{.size = "18446744073709551616"}),
      R"({"product":null,"version":"0.2.26","system":"Linux x64","size":5,"displaySize":"",)"
      R"("sha256":"","publishedAt":"","assetPath":""})",
      R"(["Zorvane","0.2.26","Linux x64",5,"5 B","ab","t"])",
      R"(["Zorvane","0.2.26","Linux x64",5,"5 B","ab","t","/downloads/x-setup.run",1])",
      manifest_json(kInstaller) + " {}",
      "not json",
      "",
      "[]",
      "\"text\"",
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(read_release_manifest(body).ok());
  }
}

// Cases with two bad fields show the order of the checks. A lowercase product with a bad version
// reports the identity mismatch, and a bad version with size 1 reports the version, so identity is
// checked before version and version before size.
TEST(ReleaseManifestTest, ValidatesInTheOrderOfItsChecks) {
  const std::string digest = test::sha256_hex(kInstaller);
  // Uppercasing every even-indexed hex digit gives a mixed-case digest, which the table expects to
  // pass.
  std::string mixed_case = digest;
  for (size_t i = 0; i < mixed_case.size(); i += 2)
    mixed_case[i] = static_cast<char>(toupper(mixed_case[i]));
  struct Case {
    ManifestFields fields;
    const char* text;  // nullptr: valid
  };
  // From the table, sizes 1 and 134217729 fail while 2 and 134217728 (2^27, 128 MiB) pass, so the
  // allowed range is 2 through 134217728 inclusive. The system, the folder name and the extension
  // are compared case-sensitively, and a dot segment that leaves /downloads/ gets the
  // official-site text instead of the invalid-path text.
  const Case cases[] = {
      {{}, nullptr},
      {{.product = "zorvane", .version = "bad"}, "官方版本清单的产品或系统标识不匹配"},
      {{.system = "linux x64"}, "官方版本清单的产品或系统标识不匹配"},
      {{.system = "Windows x64"}, "官方版本清单的产品或系统标识不匹配"},
      {{.version = "v0.2.26", .size = "1"}, "官方版本号格式无效"},
      {{.version = "0.2"}, "官方版本号格式无效"},
      {{.version = "0.02.1"}, "官方版本号格式无效"},
      {{.size = "1"}, "官方安装包大小超出允许范围"},
      {{.size = "134217729"}, "官方安装包大小超出允许范围"},
      {{.size = "2"}, nullptr},
      {{.size = "134217728"}, nullptr},
      {{.sha256 = digest.substr(1)}, "官方安装包校验值格式无效"},
      {{.sha256 = digest + "0"}, "官方安装包校验值格式无效"},
      {{.sha256 = digest.substr(1) + "g"}, "官方安装包校验值格式无效"},
      {{.sha256 = mixed_case}, nullptr},
      {{.asset_path = "/Downloads/zorvane-0.2.26-setup.run"}, "官方安装包路径无效"},
      {{.asset_path = "/downloads/zorvane-0.2.26-setup.RUN"}, "官方安装包路径无效"},
      {{.asset_path = "/downloads/../x-setup.run"}, "安装包必须来自 Zorvane官方网站"},
  };
  for (const Case& c : cases) {
    Result<ReleaseManifest> m = read_release_manifest(manifest_json(kInstaller, c.fields));
    // Every case must read, so a failure here means the test data is wrong, not that validation
    // answered.
    ASSERT_TRUE(m.ok()) << m.error().message;
    Status s = validate_release_manifest(*m, kOrigin);
    if (c.text == nullptr) {
      EXPECT_TRUE(s.ok()) << s.error().message;
    } else {
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error().message, c.text);
    }
  }
}

// The answer must be a normalized absolute URL under /downloads/ on an https origin that ends in
// -setup.run. Escapes by dot segments, percent-encoded dots or backslashes get the official-site
// text. A path not shaped /downloads/<name>-setup.run gets the invalid-path text.
TEST(ReleaseManifestTest, ResolvesTheInstallerAddressInsideTheDownloadFolder) {
  struct Case {
    const char* origin;
    const char* asset_path;
    const char* answer;  // the address, or the error text
  };
  // Worked cases: /downloads/a/../b-setup.run normalizes to /downloads/b-setup.run and is allowed.
  // Backslashes count as slashes, so \\evil.org stays a path segment below /downloads/. The space
  // becomes %20, the UTF-8 bytes are percent-encoded, and the default port 443 is dropped. A query
  // or fragment ending in -setup.run is kept as given, and an origin that is not a URL passes its
  // parse error text through.
  const Case cases[] = {
      {kOrigin, "/downloads/zorvane-0.2.26-setup.run",
       "https://zorvane.pellora.cn/downloads/zorvane-0.2.26-setup.run"},
      {kOrigin, "/downloads/-setup.run", "https://zorvane.pellora.cn/downloads/-setup.run"},
      {kOrigin, "/downloads/a/../b-setup.run", "https://zorvane.pellora.cn/downloads/b-setup.run"},
      {kOrigin, "/downloads/x?y=-setup.run", "https://zorvane.pellora.cn/downloads/x?y=-setup.run"},
      {kOrigin, "/downloads/x#-setup.run", "https://zorvane.pellora.cn/downloads/x#-setup.run"},
      {kOrigin, "/downloads/\\\\evil.org/-setup.run",
       "https://zorvane.pellora.cn/downloads///evil.org/-setup.run"},
      {kOrigin, "/downloads/v 1-setup.run", "https://zorvane.pellora.cn/downloads/v%201-setup.run"},
      {"https://127.0.0.1:8443", "/downloads/x-setup.run",
       "https://127.0.0.1:8443/downloads/x-setup.run"},
      {"https://zorvane.pellora.cn:443", "/downloads/x-setup.run",
       "https://zorvane.pellora.cn/downloads/x-setup.run"},
      {kOrigin, "/downloads/../x-setup.run", "安装包必须来自 Zorvane官方网站"},
      {kOrigin, "/downloads/%2e%2E/x-setup.run", "安装包必须来自 Zorvane官方网站"},
      {kOrigin, "/downloads/..\\x-setup.run", "安装包必须来自 Zorvane官方网站"},
      {kOrigin, "/downloads/.%2e/downloadsx-setup.run", "安装包必须来自 Zorvane官方网站"},
      {"http://zorvane.pellora.cn", "/downloads/x-setup.run", "安装包必须来自 Zorvane官方网站"},
      {kOrigin, "/downloads/\xE4\xB8\xAD-setup.run",
       "https://zorvane.pellora.cn/downloads/%E4%B8%AD-setup.run"},
      {kOrigin, "/downloadsx-setup.run", "官方安装包路径无效"},
      {kOrigin, "downloads/x-setup.run", "官方安装包路径无效"},
      {kOrigin, "/downloads/", "官方安装包路径无效"},
      {kOrigin, "/downloads/x-setup.exe", "官方安装包路径无效"},
      {"not an origin", "/downloads/x-setup.run", "relative URL without a base"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " " + c.asset_path);
    Result<std::string> url = resolve_installer_url(c.asset_path, c.origin);
    EXPECT_EQ(url.ok() ? url.value() : url.error().message, c.answer);
  }
}

// service points fetch_release_manifest at the server's origin and trusts only the server's own CA
// file. fetch_error folds the result into "ok" or the error message, and dir_ holds the server's
// files.
class FetchManifestTest : public ::testing::Test {
 protected:
  net::Service service(const TlsTestServer& server) const {
    return net::Service{server.origin(), server.ca_file()};
  }
  std::string fetch_error(TlsTestServer& server) {
    Result<ReleaseManifest> m = fetch_release_manifest(service(server));
    return m.ok() ? "ok" : m.error().message;
  }
  TempDir dir_;
};

// Exactly one request is made, for /release.json, with a User-Agent carrying 0.2.25, the same
// version parse_current_version reports in the semver tests.
TEST_F(FetchManifestTest, FetchesTheManifestWithTheUserAgent) {
  const std::string body =
      manifest_json(kInstaller, ManifestFields{.asset_path = "/downloads/z-setup.run"});
  TlsTestServer server(dir_.path(), answer(http_response(200, "OK", {}, body)));
  Result<ReleaseManifest> m = fetch_release_manifest(service(server));
  ASSERT_TRUE(m.ok()) << m.error().message;
  EXPECT_EQ(m->asset_path, "/downloads/z-setup.run");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/release.json");
  EXPECT_EQ(server.requests()[0].header("User-Agent"), "Zorvane/0.2.25");
}

TEST_F(FetchManifestTest, GivesEachFailureItsText) {
  const std::string valid = manifest_json(kInstaller);
  // Started with no handler, and each case installs its own answer on this one server, so the
  // origin in the decode text stays fixed.
  TlsTestServer server(dir_.path(), nullptr);
  // Every body that fails to decode, whether it is not JSON, lacks keys, is oversized or is cut
  // short, gets this one text ending in the requested URL.
  const std::string decode = "官方版本清单格式无效：error decoding response body for url (" +
                             server.origin() + "/release.json)";
  struct Case {
    const char* name;
    std::string response;
    std::string text;
  };
  // Any 2xx status passes whatever its reason phrase (203, 299). Other statuses are reported with
  // the standard phrase, not the server's, so 301 "Moved" becomes Moved Permanently, and 600 has
  // none. A body of 1048577 bytes, one over 1 MiB, fails whether its length is declared or not.
  // The wrong product shows that fetching also validates.
  const Case cases[] = {
      {"accepted", http_response(203, "Whatever", {}, valid), "ok"},
      {"moved", http_response(301, "Moved", {"Location: /elsewhere.json"}, valid),
       "官方更新服务返回 HTTP 301 Moved Permanently"},
      {"not found", http_response(404, "Not Found", {}, ""), "官方更新服务返回 HTTP 404 Not Found"},
      {"unknown", http_response(299, "Hm", {}, valid), "ok"},
      {"odd code", http_response(600, "Hm", {}, valid),
       "官方更新服务返回 HTTP 600 <unknown status code>"},
      {"not json", http_response(200, "OK", {}, "<html></html>"), decode},
      {"missing key", http_response(200, "OK", {}, R"({"product":"Zorvane"})"), decode},
      {"declared too long",
       "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\nConnection: close\r\n\r\n", decode},
      {"undeclared too long",
       http_response(200, "OK", {}, valid + std::string(1048577, ' '), false), decode},
      {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 900\r\nConnection: close\r\n\r\n{", decode},
      {"wrong product",
       http_response(200, "OK", {}, manifest_json(kInstaller, ManifestFields{.product = "Other"})),
       "官方版本清单的产品或系统标识不匹配"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.set_handler(answer(c.response));
    EXPECT_EQ(fetch_error(server), c.text);
  }
  // Redirects are answers of their own: nothing was fetched from the Location.
  for (const HttpRequest& r : server.requests()) EXPECT_EQ(r.target, "/release.json");
}

// A server that stops answering, before the head or in the middle of the body, is not a
// malformed manifest: the text says the time ran out.
TEST_F(FetchManifestTest, AStalledAnswerSaysItTimedOut) {
  // The head declares the full length, so stopping partway leaves the client waiting for bytes
  // rather than seeing a short body.
  const std::string valid = manifest_json(kInstaller);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(valid.size()) +
                           "\r\nContent-Type: application/json\r\n\r\n";
  const std::string part = valid.substr(0, valid.size() / 2);
  struct Case {
    const char* name;
    std::string sent;  // before the server stalls
  };
  const Case cases[] = {
      {"nothing", ""},
      {"half a head", head.substr(0, 20)},
      {"the head", head},
      {"half the body", head + part},
  };
  TlsTestServer server(dir_.path(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler stalls 30 seconds, far beyond the one-second timeout passed below, so only the
    // client's timeout can end each case.
    server.set_handler([&](const HttpRequest&, ServerConnection& connection) {
      if (!c.sent.empty()) connection.send(c.sent);
      connection.stall(std::chrono::seconds(30));
    });
    Result<ReleaseManifest> m = fetch_release_manifest(service(server), std::chrono::seconds(1));
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error().message, "官方更新服务响应超时：operation timed out for url (" +
                                     server.origin() + "/release.json)");
  }
}

TEST_F(FetchManifestTest, NoAnswerIsAConnectionFailureWithTheAddress) {
  {
    // The server presents a certificate the service's CA file does not vouch for, so the handshake
    // fails and is reported with the connection-failure text.
    TlsTestServer server(dir_.path(), answer(http_response(200, "OK", {}, "{}")),
                         TlsTestServer::Options{.untrusted_certificate = true});
    EXPECT_EQ(fetch_error(server), "无法连接官方更新服务：error sending request for url (" +
                                       server.origin() + "/release.json)");
  }
  // Nothing is expected to listen on loopback port 1. With no CA file given, the refused
  // connection gets the same connection text with this address.
  Result<ReleaseManifest> closed =
      fetch_release_manifest(net::Service{"https://127.0.0.1:1", std::nullopt});
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(
      closed.error().message,
      "无法连接官方更新服务：error sending request for url (https://127.0.0.1:1/release.json)");
}

}  // namespace
}  // namespace zorvane::updater
