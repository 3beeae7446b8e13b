// Pieces of URL parsing shared by the address parser (url.cpp) and the host parser
// (url_host.cpp). Internal to src/util. Pure functions; thread-safe.
#ifndef ZORVANE_UTIL_URL_INTERNAL_H_
#define ZORVANE_UTIL_URL_INTERNAL_H_

#include <string>
#include <string_view>

#include "util/result.h"

namespace zorvane::internal {

// What a reader of the input sees past its end.
constexpr int kEof = -1;

constexpr bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex(int c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr char to_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// REQUIRES: is_hex(c)
constexpr int hex_value(int c) {
  if (is_digit(c)) return c - '0';
  return to_lower(static_cast<char>(c)) - 'a' + 10;
}

// The percent-encode sets: which printable ASCII bytes, beside controls and non-ASCII ones, a
// part of the address writes as "%XX".
enum class EncodeSet { kC0, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

// Appends `c`, percent-encoded when `set` holds it.
void append_encoded(std::string& out, unsigned char c, EncodeSet set);
// "%41" becomes "A"; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view in);

// The serialised host of `input` (a domain, "[IPv6]" or a dotted IPv4 address), lower-cased
// and checked for a special scheme, only percent-encoded for any other. Errors: "empty host",
// "invalid domain character", "invalid international domain name", "invalid IPv4 address",
// "invalid IPv6 address".
Result<std::string> parse_host(std::string_view input, bool special);

}  // namespace zorvane::internal

#endif  // ZORVANE_UTIL_URL_INTERNAL_H_
