// Pieces of JSON string reading shared by the tree reader (json_read) and the pull reader
// (json_pull). Internal to src/util. Pure functions; thread-safe.
#ifndef ZORVANE_UTIL_JSON_INTERNAL_H_
#define ZORVANE_UTIL_JSON_INTERNAL_H_

#include <cstdint>

namespace zorvane::json::internal {

// The character that a one-letter escape (\" \\ \/ \b \f \n \r \t) stands for, given the letter
// after the reverse solidus; 0 for 'u' and for any letter that is no escape.
constexpr char unescaped(char letter) {
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return letter;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

constexpr bool is_high_surrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point of a \u surrogate pair. REQUIRES: a high then a low surrogate.
constexpr char32_t combine_surrogates(uint32_t high, uint32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

}  // namespace zorvane::json::internal

#endif  // ZORVANE_UTIL_JSON_INTERNAL_H_
