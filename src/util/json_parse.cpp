// Strict JSON text into a `Value` tree, with the reader's fixed error words and positions.
#include "util/json_read.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/json_internal.h"
#include "util/text.h"

namespace zorvane::json {

namespace {

// Where each key of an object being read stands, for "last duplicate wins": a plain scan while
// the object is small, a hash index once it is not, so that any number of keys reads in linear
// time (an app server could otherwise stall the reader with a huge object).
class MemberIndex {
 public:
  using Members = std::vector<Value::Member>;

  // Answers the index in `members` of the member named `key`, or nothing. An empty `positions_`
  // means the object is still in scan mode, so every member is compared; once the index exists it
  // holds every member, so a hash lookup is enough.
  std::optional<size_t> find(const Members& members, const std::string& key) const {
    if (positions_.empty()) {
      for (size_t k = 0; k < members.size(); ++k) {
        if (members[k].first == key) return k;
      }
      return std::nullopt;
    }
    auto it = positions_.find(key);
    return it == positions_.end() ? std::nullopt : std::optional<size_t>(it->second);
  }

  // Notes `key`, about to be appended to `members`.
  void add(const Members& members, const std::string& key) {
    // Below kScanLimit members nothing is recorded. When the object reaches that size, all earlier
    // keys are indexed in one pass. For example, with 16 members present, the 16 existing keys go
    // in at 0..15 and `key` goes in at 16. This must be called before the append, because
    // `members.size()` is the new member's index.
    if (positions_.empty()) {
      if (members.size() < kScanLimit) return;
      for (size_t k = 0; k < members.size(); ++k) positions_.emplace(members[k].first, k);
    }
    positions_.emplace(key, members.size());
  }

 private:
  // Objects with fewer members than this are searched by a linear scan, which avoids hashing small
  // objects.
  static constexpr size_t kScanLimit = 16;
  std::unordered_map<std::string, size_t> positions_;
};

// Recursive-descent reader over `s_` with cursor `i_`. Each parse_* step returns false on the
// first fault and the callers return at once, so `error_` keeps that first fault's message and
// position.
class Parser {
 public:
  Parser(std::string_view text, const ParseOptions& options) : s_(text), options_(options) {}

  // After one value and any whitespace, any byte left is an error. For example, "1 x" reports
  // "trailing characters" at column 3, the byte that was just consumed.
  ParseResult run() {
    ParseResult result;
    skip_ws();
    Value v;
    if (!parse_value(v, 0)) {
      result.error = error_;
      return result;
    }
    skip_ws();
    if (i_ < s_.size()) {
      advance_one();
      result.error = {"trailing characters", position()};
      return result;
    }
    result.value = std::move(v);
    return result;
  }

 private:
  // Position of the last consumed byte (column 0 before any byte of a line).
  Position position() const { return {line_, static_cast<uint32_t>(i_ - line_start_)}; }

  // Only this path and skip_ws advance over a newline. The plain `++i_` steps elsewhere never meet
  // '\n': string bodies reject control characters, and tokens match fixed bytes.
  void advance_one() {
    if (s_[i_] == '\n') {
      ++line_;
      line_start_ = i_ + 1;
    }
    ++i_;
  }

  void skip_ws() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
      } else if (c == '\n') {
        advance_one();
      } else {
        break;
      }
    }
  }

  // Records the message at the last consumed byte. It does not overwrite an earlier error, because
  // callers stop at the first false.
  bool fail(const char* message) {
    error_ = {message, position()};
    return false;
  }
  // Fails pointing at the byte about to be read (consumes it for the position).
  bool fail_here(const char* message) {
    // At end of input nothing is consumed, so the position stays at the last byte.
    if (i_ < s_.size()) advance_one();
    return fail(message);
  }

  // `start` is 1-based, one past the consumed column, and `end` is the value's last byte. In
  // "[12]", the value 12 starts at column 2 and ends at column 3.
  bool parse_value(Value& out, uint32_t depth) {
    if (i_ >= s_.size()) return fail("EOF while parsing a value");
    char c = s_[i_];
    Position start{line_, static_cast<uint32_t>(i_ - line_start_ + 1)};
    bool ok;
    switch (c) {
      case '{':
        ok = parse_object(out, depth);
        break;
      case '[':
        ok = parse_array(out, depth);
        break;
      case '"': {
        std::string str;
        ok = parse_string(str);
        if (ok) out = Value::make_string(std::move(str));
        break;
      }
      case 't':
        // The comma operator assigns `out` only after the whole word has matched.
        ok = parse_ident("true") && (out = Value::make_bool(true), true);
        break;
      case 'f':
        ok = parse_ident("false") && (out = Value::make_bool(false), true);
        break;
      case 'n':
        ok = parse_ident("null") && (out = Value(), true);
        break;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          ok = parse_number(out);
        } else {
          // Returns before set_start, since no value was made.
          return fail_here("expected value");
        }
    }
    if (!ok) return false;
    out.set_start(start);
    out.set_end(position());
    return true;
  }

  // On the first wrong byte, the error consumes and points at that byte. A word cut short by the
  // end of input, such as "tru", reports EOF instead.
  bool parse_ident(std::string_view word) {
    for (char expected : word) {
      if (i_ >= s_.size()) return fail("EOF while parsing a value");
      if (s_[i_] != expected) return fail_here("expected ident");
      ++i_;
    }
    return true;
  }

  // The grammar is checked first and the number converted afterwards. "01" fails at the '1', and a
  // '.' or exponent needs at least one digit.
  bool parse_number(Value& out) {
    size_t begin = i_;
    bool negative = false;
    if (s_[i_] == '-') {
      negative = true;
      ++i_;
      // A lone '-' at the end of the text.
      if (i_ >= s_.size()) return fail("EOF while parsing a value");
    }
    if (s_[i_] == '0') {
      ++i_;
      if (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') return fail_here("invalid number");
    } else if (s_[i_] >= '1' && s_[i_] <= '9') {
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    } else {
      return fail_here("invalid number");
    }
    bool is_float = false;
    if (i_ < s_.size() && s_[i_] == '.') {
      is_float = true;
      ++i_;
      if (i_ >= s_.size()) return fail("EOF while parsing a value");
      if (!(s_[i_] >= '0' && s_[i_] <= '9')) return fail_here("invalid number");
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      is_float = true;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ >= s_.size()) return fail("EOF while parsing a value");
      if (!(s_[i_] >= '0' && s_[i_] <= '9')) return fail_here("invalid number");
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    const char* first = s_.data() + begin;
    const char* last = s_.data() + i_;
    // A negative integer goes to int64 and a non-negative one to uint64, so "-0" becomes int 0. A
    // value too large for its type falls through to the double conversion below; for example,
    // 18446744073709551616 becomes 1.8446744073709552e19.
    if (!is_float) {
      if (negative) {
        int64_t value = 0;
        auto [p, ec] = std::from_chars(first, last, value);
        if (ec == std::errc() && p == last) {
          out = Value::make_int(value);
          return true;
        }
      } else {
        uint64_t value = 0;
        auto [p, ec] = std::from_chars(first, last, value);
        if (ec == std::errc() && p == last) {
          out = Value::make_uint(value);
          return true;
        }
      }
      // Too large for 64 bits: read as a float, as the number's magnitude still is meaningful.
    }
    double value = 0;
    auto [p, ec] = std::from_chars(first, last, value);
    // For an overflow such as "1e400", strtod yields infinity. An underflow yields a tiny or zero
    // finite value, which is kept.
    if (ec == std::errc::result_out_of_range) {
      // from_chars says this for underflow too; only an overflow is out of range.
      value = std::strtod(std::string(first, last).c_str(), nullptr);
    } else if (ec != std::errc() || p != last) {
      return fail("invalid number");
    }
    // Without NumberBound::kDouble, an infinite value is stored as it is.
    if (std::isinf(value) && options_.numbers == NumberBound::kDouble)
      return fail("number out of range");
    out = Value::make_double(value);
    return true;
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads four digits, most significant first: "00e9" gives 0xE9, which is 233.
  bool read_hex4(uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (i_ >= s_.size()) return fail("EOF while parsing a string");
      int d = hex_digit(s_[i_]);
      if (d < 0) return fail_here("invalid escape");
      out = out * 16 + static_cast<uint32_t>(d);
      ++i_;
    }
    return true;
  }

  // Copies one valid UTF-8 sequence starting at i_.
  bool copy_utf8(std::string& out) {
    // decode_utf8 is taken to report the sequence's length in `n`, and a length of 0 is treated as
    // an invalid sequence.
    size_t n;
    text::decode_utf8(s_, i_, n);
    if (n == 0) return fail_here("invalid unicode code point");
    out.append(s_.substr(i_, n));
    i_ += n;
    return true;
  }

  // REQUIRES: `i_` is on the opening quotation mark. Decoded text is appended to `out`, and `i_`
  // ends just past the closing mark.
  bool parse_string(std::string& out) {
    ++i_;  // opening quote
    while (true) {
      // Fast path: a run of plain ASCII.
      size_t run = i_;
      while (run < s_.size()) {
        unsigned char c = static_cast<unsigned char>(s_[run]);
        // Bytes from 0x80 up stop the run, so copy_utf8 checks each multibyte sequence.
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++run;
      }
      out.append(s_.substr(i_, run - i_));
      i_ = run;
      if (i_ >= s_.size()) return fail("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) {
        return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c >= 0x80) {
        if (!copy_utf8(out)) return false;
        continue;
      }
      // Backslash escape.
      ++i_;
      if (i_ >= s_.size()) return fail("EOF while parsing a string");
      const char e = s_[i_++];
      if (const char plain = internal::unescaped(e)) {
        out.push_back(plain);
        continue;
      }
      // The escape letter has already been consumed, so plain fail points at it.
      if (e != 'u') return fail("invalid escape");
      uint32_t cp;
      if (!read_hex4(cp)) return false;
      if (internal::is_low_surrogate(cp)) return fail("lone leading surrogate in hex escape");
      if (internal::is_high_surrogate(cp)) {
        if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
          if (i_ >= s_.size()) return fail("EOF while parsing a string");
          return fail("lone leading surrogate in hex escape");
        }
        i_ += 2;
        uint32_t low;
        if (!read_hex4(low)) return false;
        if (!internal::is_low_surrogate(low)) return fail("lone leading surrogate in hex escape");
        cp = internal::combine_surrogates(cp, low);
      }
      text::append_utf8(out, cp);
    }
  }

  bool parse_array(Value& out, uint32_t depth) {
    // `max_depth` counts open containers, so a top-level array needs a `max_depth` of at least 1.
    // The error points at the bracket.
    if (depth + 1 > options_.max_depth) return fail_here("recursion limit exceeded");
    ++i_;
    std::vector<Value> items;
    skip_ws();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      out = Value::make_array(std::move(items));
      return true;
    }
    while (true) {
      skip_ws();
      if (i_ >= s_.size()) return fail("EOF while parsing a list");
      // The empty array was handled above, so a ']' met here always follows a comma.
      if (s_[i_] == ']' && !items.empty()) return fail_here("trailing comma");
      // The item is parsed in place. On failure, the partly filled array is dropped along with the
      // whole result.
      items.emplace_back();
      if (!parse_value(items.back(), depth + 1)) return false;
      skip_ws();
      if (i_ >= s_.size()) return fail("EOF while parsing a list");
      if (s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (s_[i_] == ']') {
        ++i_;
        break;
      }
      return fail_here("expected `,` or `]`");
    }
    out = Value::make_array(std::move(items));
    return true;
  }

  // `members` and `key_ends` grow in step, so `key_ends[k]` is the end position of the k-th
  // member's key.
  bool parse_object(Value& out, uint32_t depth) {
    if (depth + 1 > options_.max_depth) return fail_here("recursion limit exceeded");
    ++i_;
    out = Value::make_object();
    auto& members = out.members();
    auto& key_ends = out.key_ends();
    MemberIndex index;
    skip_ws();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return true;
    }
    while (true) {
      skip_ws();
      if (i_ >= s_.size()) return fail("EOF while parsing an object");
      if (s_[i_] == '}' && !members.empty()) return fail_here("trailing comma");
      if (s_[i_] != '"') return fail_here("key must be a string");
      std::string key;
      if (!parse_string(key)) return false;
      // The position of the key's closing quotation mark.
      Position key_end = position();
      skip_ws();
      if (i_ >= s_.size()) return fail("EOF while parsing an object");
      if (s_[i_] != ':') return fail_here("expected `:`");
      ++i_;
      skip_ws();
      Value value;
      if (!parse_value(value, depth + 1)) return false;
      std::optional<size_t> earlier;
      // With keep_last_duplicate, a repeated key replaces the earlier value in its original slot
      // and updates that slot's key end. {"a":1,"b":2,"a":3} reads as a:3, b:2. Without the
      // option, duplicates are all appended in order.
      if (options_.keep_last_duplicate) earlier = index.find(members, key);
      if (earlier) {
        members[*earlier].second = std::move(value);
        key_ends[*earlier] = key_end;
      } else {
        if (options_.keep_last_duplicate) index.add(members, key);
        members.emplace_back(std::move(key), std::move(value));
        key_ends.push_back(key_end);
      }
      skip_ws();
      if (i_ >= s_.size()) return fail("EOF while parsing an object");
      if (s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (s_[i_] == '}') {
        ++i_;
        return true;
      }
      return fail_here("expected `,` or `}`");
    }
  }

  // A view that is not owned: the text must outlive the Parser.
  std::string_view s_;
  const ParseOptions& options_;
  size_t i_ = 0;
  // Lines count from 1. `line_start_` is the index just past the last consumed newline.
  uint32_t line_ = 1;
  size_t line_start_ = 0;
  ParseError error_;
};

}  // namespace

std::string ParseError::text() const {
  return message + " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

// A fresh Parser for each call, so no state carries over between texts.
ParseResult parse(std::string_view text, const ParseOptions& options) {
  return Parser(text, options).run();
}

}  // namespace zorvane::json
