// Small text helpers shared by every module. Thread-safe.
#ifndef ZORVANE_UTIL_TEXT_H_
#define ZORVANE_UTIL_TEXT_H_

#include <string>
#include <string_view>

namespace zorvane::text {

// Whether the code point has the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);
// Drops leading and trailing Unicode White_Space. Invalid UTF-8 bytes are not white space.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
// Decodes the UTF-8 sequence that starts at s[i] (REQUIRES: i < s.size()). Sets `length` to its
// byte count, or to 0 when the bytes there are not a valid, shortest-form, non-surrogate
// sequence; answers the code point.
char32_t decode_utf8(std::string_view s, size_t i, size_t& length);
// Appends the UTF-8 form of the code point `cp` (REQUIRES: cp <= 0x10FFFF).
void append_utf8(std::string& out, char32_t cp);
// `s` with every byte that does not belong to a valid UTF-8 sequence replaced by U+FFFD.
std::string to_lossy_utf8(std::string_view s);
// Whether `s` is valid UTF-8.
bool is_valid_utf8(std::string_view s);
// The longest head of `s` of at most `max_bytes` that does not end inside a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view s, size_t max_bytes);
// ASCII-only case-insensitive comparison.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
// Replaces each "{}" in `pattern` with the next argument, in order.
std::string format(std::string_view pattern, std::initializer_list<std::string_view> args);

// How an error text quotes a value it refuses: a short value whole, a longer one by its first
// kRefusedHeadBytes bytes (never cutting a UTF-8 sequence) and its length, so an answer does
// not carry back a huge value sent by mistake.
inline constexpr size_t kRefusedHeadBytes = 64;
struct RefusedValue {
  std::string_view head;  // the value, or its head
  std::string rest;       // "" for a whole value, else "… (N bytes)"
  std::string joined() const { return std::string(head) + rest; }
};
RefusedValue refused_value(std::string_view value);

}  // namespace zorvane::text

#endif  // ZORVANE_UTIL_TEXT_H_
