#include "db/like_function_internal.h"

#include <sqlite3.h>

#include <cstdint>

#include "util/text.h"

namespace zorvane::db::internal {
namespace {

constexpr uint32_t kEnd = UINT32_MAX;  // past the last character; no character has this value

// The lead byte's bits of a UTF-8 sequence starting at 0xc0 and above, as SQLite reads them.
constexpr unsigned char kLeadBits[] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
};

// One text read a character at a time the way SQLite reads UTF-8: a lead byte takes every
// continuation byte after it, and a malformed or surrogate value reads as U+FFFD.
struct Reader {
  const unsigned char* at;
  const unsigned char* end;

  bool done() const { return at == end; }
  uint32_t next() {
    if (at == end) return kEnd;
    uint32_t c = *at++;
    if (c < 0xc0) return c;
    c = kLeadBits[c - 0xc0];
    while (at != end && (*at & 0xc0) == 0x80) c = (c << 6) + (0x3f & *at++);
    if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) c = 0xFFFD;
    return c;
  }
};

uint32_t to_lower(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

enum Match { kMatch, kNoMatch, kNoWildcardMatch };

// SQLite's pattern walk, with the end of each text where the built-in finds a NUL.
Match compare(Reader pattern, Reader text) {
  uint32_t c;
  while ((c = pattern.next()) != kEnd) {
    if (c == '%') {
      // Runs of "%" and "_" after it: each "_" takes one character of the text.
      while ((c = pattern.next()) == '%' || c == '_') {
        if (c == '_' && text.next() == kEnd) return kNoWildcardMatch;
      }
      if (c == kEnd) return kMatch;
      // Try the rest of the pattern after every place in the text that holds c.
      for (;;) {
        uint32_t t = text.next();
        if (t == kEnd) return kNoWildcardMatch;
        if (t != c && !(c < 0x80 && t < 0x80 && to_lower(t) == to_lower(c))) continue;
        Match rest = compare(pattern, text);
        if (rest != kNoMatch) return rest;
      }
    }
    uint32_t t = text.next();
    if (c == t) continue;
    if (c < 0x80 && t < 0x80 && to_lower(c) == to_lower(t)) continue;
    if (c == '_' && t != kEnd) continue;
    return kNoMatch;
  }
  return text.done() ? kMatch : kNoMatch;
}

Reader reader_of(std::string_view s) {
  const auto* begin = reinterpret_cast<const unsigned char*>(s.data());
  return Reader{begin, begin + s.size()};
}

std::string_view text_of(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (text == nullptr) return {};
  return std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value)));
}

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Whether every character of `s` is well-formed UTF-8 in its shortest form and reads as itself:
// SQLite reads U+FFFE and U+FFFF as U+FFFD. In valid UTF-8 their three bytes stand for nothing
// else.
bool well_formed(std::string_view s) {
  return text::is_valid_utf8(s) && s.find("\xef\xbf\xbe") == std::string_view::npos &&
         s.find("\xef\xbf\xbf") == std::string_view::npos;
}

bool contains_folded(std::string_view text, std::string_view folded) {
  if (folded.empty()) return true;
  if (folded.size() > text.size()) return false;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const auto* f = reinterpret_cast<const unsigned char*>(folded.data());
  const size_t last = text.size() - folded.size();
  for (size_t i = 0; i <= last; ++i) {
    if (fold(t[i]) != f[0]) continue;
    size_t j = 1;
    while (j < folded.size() && fold(t[i + j]) == f[j]) ++j;
    if (j >= folded.size()) return true;
  }
  return false;
}

void destroy_pattern(void* pattern) { delete static_cast<LikePattern*>(pattern); }

void like_function(sqlite3_context* context, int, sqlite3_value** argv) {
  // The built-in bounds the pattern first (deep recursion, N*N work), with this text.
  const int limit =
      sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
  if (sqlite3_value_bytes(argv[0]) > limit) {
    sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
    return;
  }
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    return;  // NULL
  }
  std::string_view text = text_of(argv[1]);
  // The pattern is read once per statement when it is the same on every row, as the page's
  // filter is: SQLite keeps it beside the argument until the argument changes.
  if (auto* kept = static_cast<LikePattern*>(sqlite3_get_auxdata(context, 0))) {
    sqlite3_result_int(context, kept->matches(text) ? 1 : 0);
    return;
  }
  auto* pattern = new LikePattern(text_of(argv[0]));
  sqlite3_result_int(context, pattern->matches(text) ? 1 : 0);
  // SQLite may destroy it at once (an argument that differs per row); it is not used after.
  sqlite3_set_auxdata(context, 0, pattern, destroy_pattern);
}

}  // namespace

bool like_matches(std::string_view pattern, std::string_view text) {
  return compare(reader_of(pattern), reader_of(text)) == kMatch;
}

LikePattern::LikePattern(std::string_view pattern) : pattern_(pattern) {
  if (pattern.size() < 2 || pattern.front() != '%' || pattern.back() != '%') return;
  std::string_view inner = pattern.substr(1, pattern.size() - 2);
  if (inner.find_first_of("%_") != std::string_view::npos || !well_formed(inner)) return;
  substring_ = true;
  folded_.reserve(inner.size());
  for (char c : inner) folded_.push_back(static_cast<char>(fold(static_cast<unsigned char>(c))));
}

bool LikePattern::matches(std::string_view text) const {
  if (substring_ && well_formed(text)) return contains_folded(text, folded_);
  return like_matches(pattern_, text);
}

int install_like_function(sqlite3* db) {
  return sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                    like_function, nullptr, nullptr, nullptr);
}

}  // namespace zorvane::db::internal
