#include "util/json_pull.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "util/text.h"

namespace zorvane::json {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// A number without an exponent and with at most this many integer digits is below 10^308 and so
// always finite as a double; only longer ones, and exponent forms, are converted to be checked.
constexpr size_t kAlwaysFiniteDigits = 308;

// The high bit of each byte of `word` that is zero. Exact for the lowest such byte (a borrow
// can only mark bytes above a true one), which is all a scan needs.
constexpr uint64_t zero_bytes(uint64_t word) { return (word - kOnes) & ~word & kHighBits; }

// The bytes of an 8-byte piece of a string that end its plain run: a quotation mark, a reverse
// solidus, a control character or the first byte of a UTF-8 sequence.
constexpr uint64_t special_bytes(uint64_t word) {
  return zero_bytes(word ^ (kOnes * '"')) | zero_bytes(word ^ (kOnes * '\\')) |
         ((word - kOnes * 0x20) & ~word & kHighBits) | (word & kHighBits);
}

constexpr bool is_special(unsigned char c) {
  return c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
}

// Index of the first marked byte in a piece loaded from memory.
int first_marked(uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(marks) / 8;
  } else {
    return std::countl_zero(marks) / 8;
  }
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at s[i], or -1.
int32_t hex4(std::string_view s, size_t i) {
  if (i + 4 > s.size()) return -1;
  int32_t value = 0;
  for (size_t k = i; k < i + 4; ++k) {
    const int d = hex_digit(s[k]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

bool is_low_surrogate(int32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool is_high_surrogate(int32_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// Appends the string whose opening quotation mark is at s[start], escapes decoded.
// REQUIRES: the string was checked.
void decode_string(std::string_view s, size_t start, std::string& out) {
  size_t i = start + 1;
  while (true) {
    size_t run = i;
    while (s[run] != '"' && s[run] != '\\') ++run;
    out.append(s.data() + i, run - i);
    if (s[run] == '"') return;
    const char e = s[run + 1];
    i = run + 2;
    switch (e) {
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        char32_t cp = static_cast<char32_t>(hex4(s, i));
        i += 4;
        if (is_high_surrogate(static_cast<int32_t>(cp))) {
          const char32_t low = static_cast<char32_t>(hex4(s, i + 2));
          i += 6;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        text::append_utf8(out, cp);
        break;
      }
      default:  // '"', '\\' and '/' stand for themselves
        out.push_back(e);
    }
  }
}

}  // namespace

void PullReader::skip_space() {
  while (i_ < s_.size()) {
    const char c = s_[i_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++i_;
  }
}

PullReader::Kind PullReader::peek() {
  skip_space();
  if (failed_ || i_ >= s_.size()) return Kind::kNone;
  switch (s_[i_]) {
    case '{':
      return Kind::kObject;
    case '[':
      return Kind::kArray;
    case '"':
      return Kind::kString;
    case 't':
    case 'f':
      return Kind::kBool;
    case 'n':
      return Kind::kNull;
    default:
      return s_[i_] == '-' || is_digit(s_[i_]) ? Kind::kNumber : Kind::kNone;
  }
}

bool PullReader::scan_escape() {
  // s_[i_] is the reverse solidus.
  if (i_ + 1 >= s_.size()) return fail();
  switch (s_[i_ + 1]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      i_ += 2;
      return true;
    case 'u':
      break;
    default:
      return fail();
  }
  const int32_t unit = hex4(s_, i_ + 2);
  if (unit < 0 || is_low_surrogate(unit)) return fail();
  i_ += 6;
  if (!is_high_surrogate(unit)) return true;
  if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') return fail();
  const int32_t low = hex4(s_, i_ + 2);
  if (!is_low_surrogate(low)) return fail();
  i_ += 6;
  return true;
}

bool PullReader::scan_string(bool& escaped) {
  escaped = false;
  const char* const data = s_.data();
  const size_t n = s_.size();
  size_t i = i_ + 1;
  while (true) {
    bool marked = false;
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      const uint64_t marks = special_bytes(word);
      if (marks != 0) {
        i += static_cast<size_t>(first_marked(marks));
        marked = true;
        break;
      }
      i += 8;
    }
    if (!marked) {
      while (i < n && !is_special(static_cast<unsigned char>(data[i]))) ++i;
      if (i >= n) return fail();
    }
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == '"') {
      i_ = i + 1;
      return true;
    }
    if (c == '\\') {
      escaped = true;
      i_ = i;
      if (!scan_escape()) return false;
      i = i_;
      continue;
    }
    if (c < 0x20) return fail();
    size_t length;
    text::decode_utf8(s_, i, length);
    if (length == 0) return fail();
    i += length;
  }
}

bool PullReader::scan_number(std::optional<int64_t>* value) {
  const size_t n = s_.size();
  const size_t begin = i_;
  if (s_[i_] == '-' && ++i_ >= n) return fail();
  const size_t digits_begin = i_;
  if (s_[i_] == '0') {
    ++i_;
    if (i_ < n && is_digit(s_[i_])) return fail();
  } else if (is_digit(s_[i_])) {
    while (i_ < n && is_digit(s_[i_])) ++i_;
  } else {
    return fail();
  }
  const size_t integer_digits = i_ - digits_begin;
  bool fraction = false;
  bool exponent = false;
  if (i_ < n && s_[i_] == '.') {
    fraction = true;
    if (++i_ >= n || !is_digit(s_[i_])) return fail();
    while (i_ < n && is_digit(s_[i_])) ++i_;
  }
  if (i_ < n && (s_[i_] == 'e' || s_[i_] == 'E')) {
    exponent = true;
    ++i_;
    if (i_ < n && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
    if (i_ >= n || !is_digit(s_[i_])) return fail();
    while (i_ < n && is_digit(s_[i_])) ++i_;
  }
  const char* first = s_.data() + begin;
  const char* last = s_.data() + i_;
  if (value != nullptr) {
    int64_t integer = 0;
    const auto [end, ec] = std::from_chars(first, last, integer);
    *value = !fraction && !exponent && ec == std::errc() && end == last
                 ? std::optional<int64_t>(integer)
                 : std::nullopt;
  }
  if (!exponent && integer_digits <= kAlwaysFiniteDigits) return true;
  // The tree reader refuses a number whose double overflows; the same conversion decides here.
  double d = 0;
  const auto [end, ec] = std::from_chars(first, last, d);
  if (ec == std::errc::result_out_of_range) {
    d = std::strtod(std::string(first, last).c_str(), nullptr);
  } else if (ec != std::errc() || end != last) {
    return fail();
  }
  return std::isinf(d) ? fail() : true;
}

bool PullReader::scan_literal(std::string_view word) {
  if (s_.compare(i_, word.size(), word) != 0) return fail();
  i_ += word.size();
  return true;
}

bool PullReader::open(char bracket) {
  if (depth_ + 1 > kMaxDepth) return fail();
  ++i_;
  ++depth_;
  bracket_[depth_] = bracket;
  first_[depth_] = true;
  return true;
}

bool PullReader::after_value(bool& more) {
  skip_space();
  if (i_ >= s_.size()) return fail();
  const char c = s_[i_];
  if (c == ',') {
    ++i_;
    more = true;
    return true;
  }
  if (c != (bracket_[depth_] == '{' ? '}' : ']')) return fail();
  ++i_;
  --depth_;
  more = false;
  return true;
}

bool PullReader::skip() {
  if (failed_) return false;
  const uint32_t base = depth_;
  while (true) {
    // One value starts here.
    skip_space();
    if (i_ >= s_.size()) return fail();
    bool escaped;
    std::string_view key;
    switch (s_[i_]) {
      case '{':
      case '[': {
        const char bracket = s_[i_];
        if (!open(bracket)) return false;
        if (bracket == '{' ? !next_member(key) : !next_item()) {
          if (failed_) return false;
          break;  // empty
        }
        continue;  // at its first value
      }
      case '"':
        if (!scan_string(escaped)) return false;
        break;
      case 't':
        if (!scan_literal("true")) return false;
        break;
      case 'f':
        if (!scan_literal("false")) return false;
        break;
      case 'n':
        if (!scan_literal("null")) return false;
        break;
      default:
        if (s_[i_] != '-' && !is_digit(s_[i_])) return fail();
        if (!scan_number(nullptr)) return false;
    }
    // The value ended: close the containers that end with it, up to the next value.
    bool more = false;
    while (depth_ > base && !more) {
      if (bracket_[depth_] == '{') {
        more = next_member(key);
      } else {
        more = next_item();
      }
      if (failed_) return false;
    }
    if (!more) return true;
  }
}

bool PullReader::read_string(std::string& out) {
  skip_space();
  if (failed_ || i_ >= s_.size() || s_[i_] != '"') return fail();
  const size_t start = i_;
  bool escaped;
  if (!scan_string(escaped)) return false;
  out.clear();
  if (escaped) {
    decode_string(s_, start, out);
  } else {
    out.assign(s_.data() + start + 1, i_ - start - 2);
  }
  return true;
}

bool PullReader::read_number(std::optional<int64_t>& out) {
  skip_space();
  if (failed_ || i_ >= s_.size() || (s_[i_] != '-' && !is_digit(s_[i_]))) return fail();
  return scan_number(&out);
}

bool PullReader::enter_object() {
  skip_space();
  if (failed_ || i_ >= s_.size() || s_[i_] != '{') return fail();
  return open('{');
}

bool PullReader::enter_array() {
  skip_space();
  if (failed_ || i_ >= s_.size() || s_[i_] != '[') return fail();
  return open('[');
}

bool PullReader::next_member(std::string_view& key) {
  if (failed_ || depth_ == 0 || bracket_[depth_] != '{') return fail();
  skip_space();
  if (i_ >= s_.size()) return fail();
  if (first_[depth_]) {
    first_[depth_] = false;
    if (s_[i_] == '}') {
      ++i_;
      --depth_;
      return false;
    }
  } else {
    bool more;
    if (!after_value(more) || !more) return false;
    skip_space();
  }
  if (i_ >= s_.size() || s_[i_] != '"') return fail();
  const size_t start = i_;
  bool escaped;
  if (!scan_string(escaped)) return false;
  if (escaped) {
    key_.clear();
    decode_string(s_, start, key_);
    key = key_;
  } else {
    key = s_.substr(start + 1, i_ - start - 2);
  }
  skip_space();
  if (i_ >= s_.size() || s_[i_] != ':') return fail();
  ++i_;
  return true;
}

bool PullReader::next_item() {
  if (failed_ || depth_ == 0 || bracket_[depth_] != '[') return fail();
  skip_space();
  if (i_ >= s_.size()) return fail();
  if (first_[depth_]) {
    first_[depth_] = false;
    if (s_[i_] == ']') {
      ++i_;
      --depth_;
      return false;
    }
    return true;
  }
  bool more;
  if (!after_value(more) || !more) return false;
  skip_space();
  if (i_ >= s_.size() || s_[i_] == ']') return fail();  // a trailing comma
  return true;
}

bool PullReader::finish() {
  if (failed_ || depth_ != 0) return fail();
  skip_space();
  return i_ == s_.size() ? true : fail();
}

}  // namespace zorvane::json
