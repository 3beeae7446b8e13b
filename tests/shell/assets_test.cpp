/*
 * Exercises the page assets: Brotli packing against an exact recorded size, exact-path lookup in
 * an AssetTable, media types chosen by extension, mapping page addresses to asset paths, and the
 * content security policy. The early tests build small tables by hand. The last test reads the
 * table packed into this build and checks each entry against the names that the document and its
 * style sheets use.
 */
#include "shell/assets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/asset_packing.h"
#include "shell/embedded_assets.h"

namespace zorvane::shell {
namespace {

TEST(Assets, BrotliRoundTripAndDamagedEntries) {
  // The long run of one byte makes compression shrink the page. The non-ASCII text checks that
  // multi-byte characters come back byte for byte.
  const std::string page = "<!doctype html><p>账本</p>" + std::string(5000, 'x');
  Result<std::string> packed = brotli_compress(page);
  ASSERT_TRUE(packed.ok());
  EXPECT_LT(packed->size(), page.size());
  Result<std::string> back = brotli_decompress(*packed, page.size());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, page);

  // A stream that does not give exactly the recorded size is damaged, longer or shorter.
  EXPECT_FALSE(brotli_decompress(*packed, page.size() - 1).ok());
  EXPECT_FALSE(brotli_decompress(*packed, page.size() + 1).ok());
  std::string broken = *packed;
  // Flipping bits in the middle of the stream must make unpacking fail, even when the recorded
  // size is right.
  broken[broken.size() / 2] ^= 0x5A;
  EXPECT_FALSE(brotli_decompress(broken, page.size()).ok());

  // Empty input still packs to a stream, and that stream unpacks to the empty string when its
  // recorded size is 0.
  Result<std::string> empty = brotli_compress("");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(brotli_decompress(*empty, 0).value_or("?"), "");
}

TEST(Assets, TableLooksUpExactPaths) {
  Result<std::string> index = brotli_compress("<html></html>");
  ASSERT_TRUE(index.ok());
  const std::string stored = *index;
  // Each entry holds the path, the packed bytes, the packed length and the unpacked size; 13 is
  // the length of the HTML text. The second entry's bytes are not a Brotli stream, so reading it
  // must fail.
  const EmbeddedAsset entries[] = {
      {"/index.html", reinterpret_cast<const unsigned char*>(stored.data()), stored.size(), 13},
      {"/assets/bad.js", reinterpret_cast<const unsigned char*>("junk"), 4, 100},
  };
  AssetTable table(entries);
  ASSERT_NE(table.find("/index.html"), nullptr);
  // Lookup is case-sensitive and needs the leading slash.
  EXPECT_EQ(table.find("/INDEX.html"), nullptr);
  EXPECT_EQ(table.find("index.html"), nullptr);
  auto read = table.read("/index.html");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->value_or(""), "<html></html>");
  // Read has three outcomes. An unknown path succeeds with an empty optional, a known entry gives
  // its text, and a known entry that cannot be unpacked gives an error.
  auto missing = table.read("/nope.js");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  EXPECT_FALSE(table.read("/assets/bad.js").ok());
}

TEST(Assets, MediaTypesByExtension) {
  // Only the last extension counts, and matching ignores case. So /A.PNG is image/png, while
  // /archive.js.map falls to the octet-stream default, as a path with no extension does.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-AbC123xy.js", "text/javascript; charset=utf-8"},
      {"/assets/index-AbC123xy.css", "text/css; charset=utf-8"},
      {"/assets/liquid-workspace-background-AbC123xy.png", "image/png"},
      {"/A.PNG", "image/png"},
      {"/icon.svg", "image/svg+xml"},
      {"/font.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/noext", "application/octet-stream"},
      {"/archive.js.map", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(media_type_for(path), type) << path;
  // Only the HTML document counts as a document; scripts do not.
  EXPECT_TRUE(is_document("/index.html"));
  EXPECT_FALSE(is_document("/assets/x.js"));
}

TEST(Assets, PageAddressesMapToAssetPaths) {
  // Only the zorvane scheme with host exactly localhost and no port is accepted. Query and
  // fragment are dropped, and an empty path means /index.html. A dot segment, a doubled slash or
  // percent-encoded dots gives no path.
  const std::pair<const char*, const char*> cases[] = {
      {"zorvane://localhost/index.html", "/index.html"},
      {"zorvane://localhost/index.html?view=taskbar-monitor", "/index.html"},
      {"zorvane://localhost/index.html?view=ledger#top", "/index.html"},
      {"zorvane://localhost/", "/index.html"},
      {"zorvane://localhost", "/index.html"},
      {"zorvane://localhost/assets/index-AbC123xy.js", "/assets/index-AbC123xy.js"},
      {"zorvane://localhost/assets/../index.html", nullptr},
      {"zorvane://localhost/./index.html", nullptr},
      {"zorvane://localhost//index.html", nullptr},
      {"zorvane://localhost/%2e%2e/secret", nullptr},
      {"zorvane://localhost.evil/index.html", nullptr},
      {"zorvane://localhost:8080/index.html", nullptr},
      {"zorvane://other/index.html", nullptr},
      {"http://localhost/index.html", nullptr},
      {"file:///etc/passwd", nullptr},
      {"", nullptr},
  };
  for (const auto& [uri, path] : cases) {
    std::optional<std::string> got = asset_path_for_uri(uri);
    if (path == nullptr) {
      EXPECT_FALSE(got.has_value()) << uri << " gave " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("(none)"), path) << uri;
    }
  }
  // page_uri_for puts the own origin before a relative or rooted page name and keeps its query. It
  // refuses a full address on another origin.
  EXPECT_EQ(page_uri_for("index.html?view=ledger").value_or(""),
            "zorvane://localhost/index.html?view=ledger");
  EXPECT_EQ(page_uri_for("/index.html").value_or(""), "zorvane://localhost/index.html");
  EXPECT_FALSE(page_uri_for("https://example.com/").ok());
}

TEST(Assets, PolicyAllowsOnlyOwnOriginAndNoConnections) {
  // The policy is compared as one exact string, so any change to a directive or to the order of
  // directives must be made here too.
  EXPECT_EQ(kContentSecurityPolicy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset: data:; "
            "connect-src ipc:");
}

// The table this build packed from the page.
TEST(EmbeddedAssets, HoldTheDocumentAndEveryFileItNames) {
  // This table comes from the page build, so these checks follow whatever the build emitted.
  const AssetTable& table = embedded_assets();
  auto index = table.read("/index.html");
  ASSERT_TRUE(index.ok());
  ASSERT_TRUE(index->has_value());
  const std::string& html = **index;
  EXPECT_NE(html.find("<html lang=\"zh-CN\">"), std::string::npos);
  EXPECT_NE(html.find("width=device-width, initial-scale=1.0"), std::string::npos);
  EXPECT_NE(html.find("content=\"#161914\""), std::string::npos);
  EXPECT_NE(html.find("<title>Zorvane</title>"), std::string::npos);
  EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos);

  // The document and its style sheets name every packed file by its hashed name (pictures
  // are named by the style sheets); each reads back whole.
  std::string names = html;
  // Gathers the text of every style sheet, so that file names referenced only by sheets, such as
  // pictures, can be found too.
  for (const EmbeddedAsset& entry : table.entries()) {
    if (!std::string_view(entry.path).ends_with(".css")) continue;
    auto sheet = table.read(entry.path);
    ASSERT_TRUE(sheet.ok() && sheet->has_value()) << entry.path;
    names += **sheet;
  }
  int scripts = 0, sheets = 0;
  for (const EmbeddedAsset& entry : table.entries()) {
    std::string path(entry.path);
    if (path == "/index.html") continue;
    // An rfind starting at position 0 is a prefix test: every entry other than the document must
    // sit under /assets/.
    ASSERT_EQ(path.rfind("/assets/", 0), 0u) << path;
    EXPECT_NE(names.find(path), std::string::npos) << path;
    auto bytes = table.read(path);
    ASSERT_TRUE(bytes.ok()) << path;
    // Reading back must give exactly the unpacked size recorded in the entry.
    EXPECT_EQ((*bytes)->size(), entry.original_size);
    if (path.ends_with(".js")) ++scripts;
    if (path.ends_with(".css")) ++sheets;
  }
  // The build packs exactly one script and one style sheet.
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(sheets, 1);
  EXPECT_NE(html.find("<script type=\"module\" crossorigin"), std::string::npos);
  EXPECT_NE(html.find("<link rel=\"stylesheet\" crossorigin"), std::string::npos);
}

}  // namespace
}  // namespace zorvane::shell
