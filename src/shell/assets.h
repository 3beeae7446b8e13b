// The page files compiled into the program: a table of Brotli-packed files looked up by their
// absolute path, the media type of each file, the address-to-path rule of our page scheme and
// the content security policy of the pages.
//
// The table itself is generated at build time (web/CMakeLists.txt runs zorvane-pack-assets over
// the built page). Immutable after construction; thread-safe.
#ifndef ZORVANE_SHELL_ASSETS_H_
#define ZORVANE_SHELL_ASSETS_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zorvane::shell {

// The scheme and host from which every page of the program is served.
inline constexpr std::string_view kPageScheme = "zorvane";
inline constexpr std::string_view kPageOrigin = "zorvane://localhost";

// The policy of every document; the shell adds nothing to it (our bridge is a user script of
// the engine, outside the page's policy, and talks through a script message handler, not the
// network, so connections are refused to every address).
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset: data:; "
    "connect-src ipc:";

struct EmbeddedAsset {
  std::string_view path;      // absolute, "/index.html"
  const unsigned char* data;  // Brotli stream
  size_t size;
  size_t original_size;
};

class AssetTable {
 public:
  // `entries` must outlive the table (the generated tables are static).
  explicit AssetTable(std::span<const EmbeddedAsset> entries) : entries_(entries) {}

  // The entry for `path` (exact, case-sensitive), or null.
  const EmbeddedAsset* find(std::string_view path) const;
  // The decompressed bytes of `path`; none for an unknown path; an error for a damaged entry.
  Result<std::optional<std::string>> read(std::string_view path) const;
  std::span<const EmbeddedAsset> entries() const { return entries_; }

 private:
  std::span<const EmbeddedAsset> entries_;
};

// The media type sent for `path`, from its extension (ASCII case-insensitive).
std::string_view media_type_for(std::string_view path);
// Whether `path` is a document (gets the policy header).
bool is_document(std::string_view path);

// The asset path a page address names: "zorvane://localhost/index.html?view=x" gives
// "/index.html"; the query and fragment play no part; "/" gives "/index.html". None for any
// other scheme or host, or a path with "." or ".." segments or percent escapes.
std::optional<std::string> asset_path_for_uri(std::string_view uri);
// Whether `uri` is one of our pages (scheme and host match exactly).
bool is_own_page(std::string_view uri);
// "index.html?view=ledger" -> "zorvane://localhost/index.html?view=ledger"; an address that is
// already absolute on our origin is kept; any other absolute address is refused.
Result<std::string> page_uri_for(std::string_view url);

// Unpacks one file packed by brotli_compress (shell/asset_packing.h) to its `expected_size`.
Result<std::string> brotli_decompress(std::string_view stored, size_t expected_size);

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_ASSETS_H_
