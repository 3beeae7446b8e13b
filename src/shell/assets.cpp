/*
 * Serves the embedded page files: lookup by exact path, Brotli decoding to each entry's recorded
 * size, media types by extension, and the mapping between page addresses and table paths. Both
 * asset_path_for_uri and page_uri_for rely on is_own_page to check the address.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace zorvane::shell {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  // A linear scan in which the first entry with the same path wins.
  for (const auto& entry : entries_) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

Result<std::optional<std::string>> AssetTable::read(std::string_view path) const {
  const EmbeddedAsset* entry = find(path);
  if (entry == nullptr) return std::optional<std::string>();
  ZV_ASSIGN_OR_RETURN(std::string bytes,
                      brotli_decompress({reinterpret_cast<const char*>(entry->data), entry->size},
                                        entry->original_size));
  return std::optional<std::string>(std::move(bytes));
}

namespace {

bool ends_with_ci(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    char a = tail[i];
    // Only the text is lowercased, so every suffix passed in must already be lowercase, as the
    // table's suffixes are.
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != suffix[i]) return false;
  }
  return true;
}

// Checked in order, and the first matching suffix wins; "x.mjs" does not end with ".js", so those
// two never clash.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kMediaTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/vnd.microsoft.icon"},
    {".woff2", "font/woff2"},
    {".wav", "audio/wav"},
    {".txt", "text/plain; charset=utf-8"},
    {".webp", "image/webp"},
}};

}  // namespace

std::string_view media_type_for(std::string_view path) {
  for (const auto& [ext, type] : kMediaTypes) {
    if (ends_with_ci(path, ext)) return type;
  }
  // Any other extension, or none, gets the generic binary type.
  return "application/octet-stream";
}

bool is_document(std::string_view path) { return ends_with_ci(path, ".html"); }

bool is_own_page(std::string_view uri) {
  if (uri.size() < kPageOrigin.size() || uri.substr(0, kPageOrigin.size()) != kPageOrigin) {
    return false;
  }
  std::string_view rest = uri.substr(kPageOrigin.size());
  // "zorvane://localhost.evil/" or "zorvane://localhost:8080/" are other origins.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::optional<std::string> asset_path_for_uri(std::string_view uri) {
  if (!is_own_page(uri)) return std::nullopt;
  std::string_view path = uri.substr(kPageOrigin.size());
  size_t end = path.find_first_of("?#");
  if (end != std::string_view::npos) path = path.substr(0, end);
  if (path.empty() || path == "/") return std::string("/index.html");
  if (path.find('%') != std::string_view::npos || path.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  // Refuse "." and ".." segments and empty ones ("//"): the table holds clean paths only.
  size_t start = 1;
  // is_own_page leaves the path empty or starting with '/', so scanning from 1 skips the leading
  // slash. Tracing "/a//b": the segment "a" ends at 2, then the segment at 3 is empty with a slash
  // after it and is refused. "/a/" passes because its final empty segment has no slash after it.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view segment = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment == "." || segment == ".." || (segment.empty() && slash != std::string_view::npos)) {
      return std::nullopt;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return std::string(path);
}

Result<std::string> page_uri_for(std::string_view url) {
  if (url.find("://") != std::string_view::npos) {
    if (is_own_page(url)) return std::string(url);
    return make_error("window pages must be pages of the program, not " + std::string(url));
  }
  std::string out(kPageOrigin);
  if (url.empty() || url.front() != '/') out.push_back('/');
  out.append(url);
  return out;
}

Result<std::string> brotli_decompress(std::string_view stored, size_t expected_size) {
  // The buffer holds exactly expected_size bytes, and the stream must decode successfully and fill
  // it exactly, so a short decode or any result other than success is refused.
  std::string out(expected_size, '\0');
  size_t out_size = expected_size;
  BrotliDecoderResult r =
      BrotliDecoderDecompress(stored.size(), reinterpret_cast<const uint8_t*>(stored.data()),
                              &out_size, reinterpret_cast<uint8_t*>(out.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != expected_size) {
    return make_error("embedded page file is damaged (brotli stream does not decode to " +
                      std::to_string(expected_size) + " bytes)");
  }
  return out;
}

}  // namespace zorvane::shell
