#include "util/json_pull.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "util/json_internal.h"
#include "util/text.h"

namespace zorvane::json {
namespace {

// A number without an exponent and with at most this many integer digits is below 10^308 and so
// always finite as a double; only longer ones, and exponent forms, are converted to be checked.
constexpr size_t kAlwaysFiniteDigits = 308;

constexpr size_t kFailed = static_cast<size_t>(-1);
// A scan reached the end of the bytes at hand before it could decide.
constexpr size_t kNeedMore = static_cast<size_t>(-2);

// Sixteen bytes compared at once (SSE2 on x86-64, NEON on ARM: the compiler picks).
typedef signed char Bytes16 __attribute__((vector_size(16)));

// Index of the first marked byte in a piece loaded from memory.
int first_marked(uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(marks) / 8;
  } else {
    return std::countl_zero(marks) / 8;
  }
}

// Where the first byte of p[0..16) that ends a plain run of a string lies (a quotation mark, a
// reverse solidus, a control character or a byte of a UTF-8 sequence), or 16.
inline size_t plain_run16(const char* p) {
  Bytes16 bytes;
  std::memcpy(&bytes, p, 16);
  // Signed bytes: those from 0x80 up are negative, so one test finds them and control characters.
  const Bytes16 marks = (bytes == '"') | (bytes == '\\') | (bytes < 0x20);
  uint64_t half[2];
  std::memcpy(half, &marks, 16);
  if (half[0] != 0) return static_cast<size_t>(first_marked(half[0]));
  if (half[1] != 0) return 8 + static_cast<size_t>(first_marked(half[1]));
  return 16;
}

constexpr bool is_special(unsigned char c) {
  return c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
}

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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
    if (const char plain = internal::unescaped(e)) {
      out.push_back(plain);
      continue;
    }
    // \uXXXX, or a surrogate pair of two
    char32_t cp = static_cast<char32_t>(hex4(s, i));
    i += 4;
    if (internal::is_high_surrogate(cp)) {
      cp = internal::combine_surrogates(cp, static_cast<uint32_t>(hex4(s, i + 2)));
      i += 6;
    }
    text::append_utf8(out, cp);
  }
}

// Decodes the units of a string's text in s[from, to), all of them checked and whole, onto
// `out` while it stays within `limit` bytes; false when a unit was left out for the limit.
bool decode_units(std::string_view s, size_t from, size_t to, std::string& out, size_t limit) {
  std::string unit;
  size_t i = from;
  while (i < to) {
    unit.clear();
    if (s[i] == '\\') {
      if (const char plain = internal::unescaped(s[i + 1])) {
        unit.push_back(plain);
        i += 2;
      } else {
        char32_t cp = static_cast<char32_t>(hex4(s, i + 2));
        i += 6;
        if (internal::is_high_surrogate(cp)) {
          cp = internal::combine_surrogates(cp, static_cast<uint32_t>(hex4(s, i + 2)));
          i += 6;
        }
        text::append_utf8(unit, cp);
      }
    } else {
      size_t length;
      text::decode_utf8(s, i, length);
      if (length == 0) length = 1;  // checked already: never
      unit.assign(s.data() + i, length);
      i += length;
    }
    if (out.size() + unit.size() > limit) return false;
    out += unit;
  }
  return true;
}

// Index just past the escape whose reverse solidus is at s[i], or kFailed.
size_t escape_end(std::string_view s, size_t i) {
  if (i + 1 >= s.size()) return kFailed;
  if (internal::unescaped(s[i + 1]) != 0) return i + 2;
  if (s[i + 1] != 'u') return kFailed;
  const int32_t unit = hex4(s, i + 2);
  if (unit < 0 || internal::is_low_surrogate(unit)) return kFailed;
  i += 6;
  if (!internal::is_high_surrogate(unit)) return i;
  if (i + 1 >= s.size() || s[i] != '\\' || s[i + 1] != 'u') return kFailed;
  const int32_t low = hex4(s, i + 2);
  if (low < 0 || !internal::is_low_surrogate(low)) return kFailed;
  return i + 6;
}

// The longest unit of a string's text: an escaped surrogate pair.
constexpr size_t kLongestUnit = 12;

// Scans a string's text from s[i], a point inside it (just after its opening quotation mark, or
// between two of its units), and answers the index just past its closing quotation mark, or
// kFailed; notes whether the text held an escape. With `more` (the text may go on past s),
// answers kNeedMore when s ends before the string does or may end inside a unit, with `i` at the
// first unit not yet checked.
size_t string_rest(std::string_view s, size_t& i, bool& escaped, bool more) {
  const char* const data = s.data();
  const size_t n = s.size();
  while (true) {
    size_t run;
    while (i + 16 <= n && (run = plain_run16(data + i)) == 16) i += 16;
    if (i + 16 <= n) {
      i += run;
    } else {
      while (i < n && !is_special(static_cast<unsigned char>(data[i]))) ++i;
      if (i >= n) return more ? kNeedMore : kFailed;
    }
    if (more && n - i < kLongestUnit) return kNeedMore;
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == '"') return i + 1;
    if (c == '\\') {
      escaped = true;
      const size_t end = escape_end(s, i);
      if (end == kFailed) return kFailed;
      i = end;
    } else if (c < 0x20) {
      return kFailed;
    } else {
      size_t length;
      text::decode_utf8(s, i, length);
      if (length == 0) return kFailed;
      i += length;
    }
  }
}

// Index just past the number that starts at s[i] (a minus sign or a digit), or kFailed. With
// `value`, sets it to the number when it is an integer within the signed 64-bit range.
size_t number_end(std::string_view s, size_t i, NumberBound bound, std::optional<int64_t>* value) {
  const size_t n = s.size();
  const size_t begin = i;
  if (s[i] == '-' && ++i >= n) return kFailed;
  const size_t digits_begin = i;
  if (s[i] == '0') {
    ++i;
    if (i < n && is_digit(s[i])) return kFailed;
  } else if (is_digit(s[i])) {
    while (i < n && is_digit(s[i])) ++i;
  } else {
    return kFailed;
  }
  const size_t integer_digits = i - digits_begin;
  bool fraction = false;
  bool exponent = false;
  if (i < n && s[i] == '.') {
    fraction = true;
    if (++i >= n || !is_digit(s[i])) return kFailed;
    while (i < n && is_digit(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !is_digit(s[i])) return kFailed;
    while (i < n && is_digit(s[i])) ++i;
  }
  const char* first = s.data() + begin;
  const char* last = s.data() + i;
  if (value != nullptr) {
    int64_t integer = 0;
    const auto [end, ec] = std::from_chars(first, last, integer);
    *value = !fraction && !exponent && ec == std::errc() && end == last
                 ? std::optional<int64_t>(integer)
                 : std::nullopt;
  }
  if (bound == NumberBound::kNone || (!exponent && integer_digits <= kAlwaysFiniteDigits)) {
    return i;
  }
  // The tree reader refuses a number whose double overflows; the same conversion decides here.
  double d = 0;
  const auto [end, ec] = std::from_chars(first, last, d);
  if (ec == std::errc::result_out_of_range) {
    d = std::strtod(std::string(first, last).c_str(), nullptr);
  } else if (ec != std::errc() || end != last) {
    return kFailed;
  }
  return std::isinf(d) ? kFailed : i;
}

// Index just past `word` at s[i], or kFailed.
size_t literal_end(std::string_view s, size_t i, std::string_view word) {
  return s.compare(i, word.size(), word) == 0 ? i + word.size() : kFailed;
}

constexpr bool is_number_byte(char c) {
  return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

}  // namespace

PullReader::PullReader(PullSource& source, uint64_t offset, size_t step, NumberBound bound)
    : bound_(bound),
      source_(&source),
      base_(offset),
      next_(offset),
      step_(step > 0 ? step : 1),
      more_(true) {
  refill(0);
}

size_t PullReader::refill(size_t keep) {
  window_.erase(0, keep);
  base_ += keep;
  // A value kept whole that fills the window doubles it, so reading it costs its length once.
  const size_t want = std::max(step_, window_.size());
  const size_t old = window_.size();
  window_.resize(old + want);
  const int64_t got = source_->read_at(next_, window_.data() + old, want);
  if (got <= 0) {
    window_.resize(old);
    more_ = false;
    if (got < 0) failed_ = true;
  } else {
    window_.resize(old + static_cast<size_t>(got));
    next_ += static_cast<uint64_t>(got);
  }
  s_ = window_;
  return keep;
}

bool PullReader::have(size_t& i, size_t& keep) {
  while (i >= s_.size()) {
    if (!more_) return false;
    const size_t moved = refill(keep);
    i -= moved;
    keep -= moved;
  }
  return true;
}

size_t PullReader::token_end(std::optional<int64_t>* number, bool* escaped) {
  while (true) {
    const char c = s_[i_];
    const size_t left = s_.size() - i_;
    size_t end;
    bool has_escape = false;
    if (c == '"') {
      size_t at = i_ + 1;
      end = string_rest(s_, at, has_escape, more_);
    } else if (c == 't' || c == 'f' || c == 'n') {
      const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      end = more_ && left < word.size() ? kNeedMore : literal_end(s_, i_, word);
    } else if (c == '-' || is_digit(c)) {
      size_t j = i_;
      while (more_ && j < s_.size() && is_number_byte(s_[j])) ++j;
      end = more_ && j == s_.size() ? kNeedMore : number_end(s_, i_, bound_, number);
    } else {
      end = kFailed;
    }
    if (end != kNeedMore) {
      if (escaped != nullptr) *escaped = has_escape;
      return end;
    }
    // Keep the token from its first byte and read on.
    i_ -= refill(i_);
    if (failed_) return kFailed;
  }
}

bool PullReader::skip_string() {
  size_t at = i_ + 1;
  bool escaped = false;
  while (true) {
    const size_t end = string_rest(s_, at, escaped, more_);
    if (end == kFailed) return fail();
    if (end != kNeedMore) {
      i_ = end;
      return true;
    }
    // What was passed is checked: only the rest is kept.
    at -= refill(at);
    i_ = 0;
    if (failed_) return false;
  }
}

PullReader::Kind PullReader::peek() {
  skip_space();
  if (failed_ || !have(i_)) return Kind::kNone;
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
  if (!have(i_)) return fail();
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
  // The containers opened here are closed here too: a bit a level (set for an object) is all
  // they need, and the nesting limit counts them on top of the ones already open.
  uint64_t objects[2] = {};
  uint32_t depth = 0;
  auto in_object = [&] { return (objects[(depth - 1) / 64] >> ((depth - 1) % 64)) & 1; };
  // A key and its colon: false on a fault.
  auto key = [&] {
    skip_space();
    if (!have(i_) || s_[i_] != '"' || !skip_string()) return false;
    skip_space();
    if (!have(i_) || s_[i_] != ':') return false;
    ++i_;
    return true;
  };
  while (true) {
    // One value starts at i_.
    skip_space();
    if (!have(i_)) return fail();
    const char c = s_[i_];
    if (c == '{' || c == '[') {
      if (depth_ + depth + 1 > kMaxDepth) return fail();
      const uint64_t bit = uint64_t{1} << (depth % 64);
      if (c == '{') {
        objects[depth / 64] |= bit;
      } else {
        objects[depth / 64] &= ~bit;
      }
      ++depth;
      ++i_;
      skip_space();
      if (have(i_) && s_[i_] == (c == '{' ? '}' : ']')) {
        ++i_;
        --depth;
      } else {
        if (c == '{' && !key()) return fail();
        continue;  // to its first value
      }
    } else if (c == '"') {
      if (!skip_string()) return fail();
    } else {
      const size_t end = token_end(nullptr, nullptr);
      if (end == kFailed) return fail();
      i_ = end;
    }
    // The value ended: close what ends with it, up to the next value.
    bool more = false;
    while (depth > 0 && !more) {
      skip_space();
      if (!have(i_)) return fail();
      const bool object = in_object();
      if (s_[i_] == ',') {
        ++i_;
        if (object && !key()) return fail();
        more = true;
      } else if (s_[i_] == (object ? '}' : ']')) {
        ++i_;
        --depth;
      } else {
        return fail();
      }
    }
    if (!more) return !failed_;
  }
}

bool PullReader::read_string(std::string& out) {
  skip_space();
  if (failed_ || !have(i_) || s_[i_] != '"') return fail();
  bool escaped = false;
  const size_t end = token_end(nullptr, &escaped);
  if (end == kFailed) return fail();
  const size_t start = i_;
  i_ = end;
  out.clear();
  if (escaped) {
    decode_string(s_, start, out);
  } else {
    out.assign(s_.data() + start + 1, end - start - 2);
  }
  return true;
}

bool PullReader::read_string_prefix(std::string& out, size_t limit, bool* cut) {
  skip_space();
  if (failed_ || !have(i_) || s_[i_] != '"') return fail();
  out.clear();
  bool escaped = false;
  bool full = false;
  size_t at = i_ + 1;
  size_t from = at;
  while (true) {
    const size_t end = string_rest(s_, at, escaped, more_);
    if (end == kFailed) return fail();
    const size_t to = end == kNeedMore ? at : end - 1;
    if (!full) full = !decode_units(s_, from, to, out, limit);
    if (end != kNeedMore) {
      i_ = end;
      if (cut != nullptr) *cut = full;
      return true;
    }
    // What was passed is checked and decoded: only the rest is kept.
    at -= refill(at);
    i_ = 0;
    from = at;
    if (failed_) return false;
  }
}

bool PullReader::read_number(std::optional<int64_t>& out) {
  skip_space();
  if (failed_ || !have(i_) || (s_[i_] != '-' && !is_digit(s_[i_]))) return fail();
  const size_t end = token_end(&out, nullptr);
  if (end == kFailed) return fail();
  i_ = end;
  return true;
}

bool PullReader::enter_object() {
  skip_space();
  if (failed_ || !have(i_) || s_[i_] != '{') return fail();
  return open('{');
}

bool PullReader::enter_array() {
  skip_space();
  if (failed_ || !have(i_) || s_[i_] != '[') return fail();
  return open('[');
}

bool PullReader::next_member(std::string_view& key) {
  if (failed_ || depth_ == 0 || bracket_[depth_] != '{') return fail();
  skip_space();
  if (!have(i_)) return fail();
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
  if (!have(i_) || s_[i_] != '"') return fail();
  bool escaped = false;
  const size_t end = token_end(nullptr, &escaped);
  if (end == kFailed) return fail();
  size_t start = i_;
  const size_t length = end - start;
  i_ = end;
  if (escaped) {
    key_.clear();
    decode_string(s_, start, key_);
  }
  // Up to the colon, keeping a plain key in the window: it is handed out from there.
  while (have(i_, start) && is_space(s_[i_])) ++i_;
  if (failed_ || !have(i_, start) || s_[i_] != ':') return fail();
  key = escaped ? std::string_view(key_) : s_.substr(start + 1, length - 2);
  ++i_;
  return true;
}

bool PullReader::next_item() {
  if (failed_ || depth_ == 0 || bracket_[depth_] != '[') return fail();
  skip_space();
  if (!have(i_)) return fail();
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
  if (!have(i_) || s_[i_] == ']') return fail();  // a trailing comma
  return true;
}

bool PullReader::finish() {
  if (failed_ || depth_ != 0) return fail();
  skip_space();
  if (failed_) return false;
  return have(i_) ? fail() : true;
}

}  // namespace zorvane::json
