/*
 * Builds, walks and reads a tree of JSON values. `parse` runs a recursive-descent `Parser` over
 * the whole text: `parse_value` dispatches on the first byte and recurses through arrays and
 * objects. Each `Value` it builds gets its start and end line/column, and each object member gets
 * the position where its key ends. `Value` offers member and pointer lookup and serializes back
 * through `Writer`. The typed readers and `RecordReader` then turn a tree into typed results.
 * Their errors are worded by `ReadContext`, which adds a position only when the tree came from
 * stored text.
 */
#include "util/json_read.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/json_internal.h"
#include "util/json_write.h"
#include "util/text.h"

namespace zorvane::json {

// ---------------------------------------------------------------------------------------------
// Value

Value Value::make_bool(bool b) {
  Value v;
  v.kind_ = Kind::kBool;
  v.bool_ = b;
  return v;
}

Value Value::make_int(int64_t i) {
  // Every non-negative integer goes through `make_uint`, so `make_int(5)` and `make_uint(5)` give
  // the same value; `negative_` is set only below zero.
  if (i >= 0) return make_uint(static_cast<uint64_t>(i));
  Value v;
  v.kind_ = Kind::kInteger;
  v.negative_ = true;
  v.int_ = i;
  return v;
}

Value Value::make_uint(uint64_t u) {
  Value v;
  v.kind_ = Kind::kInteger;
  v.uint_ = u;
  // `int_` mirrors `uint_` even above INT64_MAX, where its sign is meaningless; readers pick the
  // field by `negative_`, never by the sign of `int_`.
  v.int_ = static_cast<int64_t>(u);
  return v;
}

Value Value::make_double(double d) {
  Value v;
  v.kind_ = Kind::kFloat;
  v.double_ = d;
  return v;
}

Value Value::make_string(std::string s) {
  Value v;
  v.kind_ = Kind::kString;
  v.string_ = std::move(s);
  return v;
}

Value Value::make_array(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::kArray;
  v.items_ = std::move(items);
  return v;
}

Value Value::make_object(std::vector<Member> members) {
  Value v;
  v.kind_ = Kind::kObject;
  v.members_ = std::move(members);
  // One position per member, so `key_ends_` indexes line up with `members_` even for objects not
  // built by the parser.
  v.key_ends_.resize(v.members_.size());
  return v;
}

double Value::as_double() const {
  if (kind_ == Kind::kFloat) return double_;
  if (kind_ == Kind::kInteger) {
    // `negative_` tells which field holds the exact value; integers beyond 2^53 round to the
    // nearest double.
    return negative_ ? static_cast<double>(int_) : static_cast<double>(uint_);
  }
  return 0;
}

const Value* Value::find(std::string_view key) const {
  // Answers the first member with the key, while `pointer` answers the last of repeated keys.
  for (const auto& [k, v] : members_) {
    if (k == key) return &v;
  }
  return nullptr;
}

const Value* Value::pointer(std::string_view path) const {
  // An empty path is the value itself. Otherwise each token after a '/' selects a member or an
  // item. For example, "/a~1b/2" selects member "a/b", then item 2.
  if (path.empty()) return this;
  if (path.front() != '/') return nullptr;
  const Value* current = this;
  size_t pos = 1;
  while (true) {
    size_t next = path.find('/', pos);
    std::string_view raw =
        path.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    std::string token;
    token.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      // Tokens are split on '/' before escapes are decoded, so "~1" can never split a token. A '~'
      // followed by anything but 0 or 1 is kept as it is.
      if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
        token.push_back(raw[i + 1] == '0' ? '~' : '/');
        ++i;
      } else {
        token.push_back(raw[i]);
      }
    }
    if (current->is_object()) {
      const Value* found = nullptr;
      // The last of repeated keys, as a map would hold it.
      for (const auto& [k, v] : current->members_) {
        if (k == token) found = &v;
      }
      current = found;
    } else if (current->is_array()) {
      // Array tokens must be plain decimal with no leading zero. "0" and "12" pass; "", "01",
      // "-1", "1x" and values too large for size_t give null.
      if (token.empty() || (token.size() > 1 && token[0] == '0')) return nullptr;
      size_t index = 0;
      auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), index);
      if (ec != std::errc() || ptr != token.data() + token.size()) return nullptr;
      current = index < current->items_.size() ? &current->items_[index] : nullptr;
    } else {
      return nullptr;
    }
    if (current == nullptr) return nullptr;
    // No further '/' means this was the last token.
    if (next == std::string_view::npos) return current;
    pos = next + 1;
  }
}

namespace {

// The recursion mirrors the tree. Integers are written by their sign, so unsigned values above
// INT64_MAX are written exactly.
void dump_into(const Value& v, Writer& w) {
  switch (v.kind()) {
    case Value::Kind::kNull:
      w.null();
      break;
    case Value::Kind::kBool:
      w.boolean(v.as_bool());
      break;
    case Value::Kind::kInteger:
      if (v.is_negative()) {
        w.int64(v.as_int64_raw());
      } else {
        w.uint64(v.as_uint64_raw());
      }
      break;
    case Value::Kind::kFloat:
      w.number(v.as_double());
      break;
    case Value::Kind::kString:
      w.string(v.as_string());
      break;
    case Value::Kind::kArray:
      w.begin_array();
      for (const auto& item : v.items()) dump_into(item, w);
      w.end_array();
      break;
    case Value::Kind::kObject:
      w.begin_object();
      for (const auto& [k, m] : v.members()) {
        w.key(k);
        dump_into(m, w);
      }
      w.end_object();
      break;
  }
}

}  // namespace

std::string Value::dump() const {
  std::string out;
  Writer w(out);
  dump_into(*this, w);
  return out;
}

std::string ParseError::text() const {
  return message + " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

// ---------------------------------------------------------------------------------------------
// Parser

namespace {

// Where each key of an object being read stands, for "last duplicate wins": a plain scan while
// the object is small, a hash index once it is not, so that any number of keys reads in linear
// time (an app server could otherwise stall the reader with a huge object).
class MemberIndex {
 public:
  using Members = std::vector<Value::Member>;

  // Until `add` has built the hash index, this is a linear scan over the members; after that, a
  // single lookup.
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
    if (positions_.empty()) {
      // Nothing is stored while there are fewer than 16 members. When the 16th key is added, all
      // existing keys are indexed at once, and the new key gets index 16, the slot it takes once
      // appended.
      if (members.size() < kScanLimit) return;
      for (size_t k = 0; k < members.size(); ++k) positions_.emplace(members[k].first, k);
    }
    positions_.emplace(key, members.size());
  }

 private:
  static constexpr size_t kScanLimit = 16;
  std::unordered_map<std::string, size_t> positions_;
};

class Parser {
 public:
  Parser(std::string_view text, const ParseOptions& options) : s_(text), options_(options) {}

  // Exactly one value, then only white space. A trailing byte is consumed before the error, so the
  // error position names that byte.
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

  void advance_one() {
    // Only this path tracks lines; plain `++i_` elsewhere is used only on bytes known not to be
    // '\n'.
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

  bool fail(const char* message) {
    error_ = {message, position()};
    return false;
  }
  // Fails pointing at the byte about to be read (consumes it for the position).
  bool fail_here(const char* message) {
    // Consuming the offending byte makes `position()` give its 1-based column. For "[x", the error
    // points at column 2.
    if (i_ < s_.size()) advance_one();
    return fail(message);
  }

  bool parse_value(Value& out, uint32_t depth) {
    if (i_ >= s_.size()) return fail("EOF while parsing a value");
    char c = s_[i_];
    // The start column is taken before any byte is consumed, while the end is the last byte
    // consumed. For "  true", the start is column 3 and the end is column 6.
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
        // The comma expression assigns the value only after the whole word has matched.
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
          return fail_here("expected value");
        }
    }
    if (!ok) return false;
    out.set_start(start);
    out.set_end(position());
    return true;
  }

  // The word is matched byte by byte. "tru" at the end of the text is an EOF error, and "trux"
  // fails at 'x'. Bytes after the word are left to the caller, so "truex" fails there as trailing
  // or as a missing separator.
  bool parse_ident(std::string_view word) {
    for (char expected : word) {
      if (i_ >= s_.size()) return fail("EOF while parsing a value");
      if (s_[i_] != expected) return fail_here("expected ident");
      ++i_;
    }
    return true;
  }

  bool parse_number(Value& out) {
    size_t begin = i_;
    bool negative = false;
    if (s_[i_] == '-') {
      negative = true;
      ++i_;
      // A lone "-" at the end of the text.
      if (i_ >= s_.size()) return fail("EOF while parsing a value");
    }
    if (s_[i_] == '0') {
      ++i_;
      // A leading zero cannot be followed by digits: "0" and "0.5" pass, "01" fails at the '1'.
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
      // A '.' needs at least one digit after it, and so does an exponent (after its optional
      // sign), so "1." and "1e+" fail.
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
    // Integers split by sign: negative ones into int64 and the rest into uint64, which covers
    // -2^63 up to 2^64-1. "-0" reads as int64 0 and is stored as unsigned 0.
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
    // Integers that are too large arrive here too. For example, "18446744073709551616" becomes
    // about 1.8e19.
    double value = 0;
    auto [p, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) {
      // from_chars says this for underflow too; only an overflow is out of range.
      value = std::strtod(std::string(first, last).c_str(), nullptr);
    } else if (ec != std::errc() || p != last) {
      return fail("invalid number");
    }
    // With strtod, "1e400" gives infinity and fails, while "1e-400" gives zero or a subnormal and
    // is accepted.
    if (std::isinf(value)) return fail("number out of range");
    out = Value::make_double(value);
    return true;
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads exactly four hex digits in either case. For example, "00e9" gives 0xE9.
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
    size_t n;
    text::decode_utf8(s_, i_, n);
    // `text::decode_utf8` leaves `n` at 0 when the bytes at i_ are not a valid sequence.
    if (n == 0) return fail_here("invalid unicode code point");
    out.append(s_.substr(i_, n));
    i_ += n;
    return true;
  }

  bool parse_string(std::string& out) {
    // REQUIRES: s_[i_] is the opening quote. Each pass copies a run of plain ASCII, then handles
    // one byte that ended the run.
    ++i_;  // opening quote
    while (true) {
      // Fast path: a run of plain ASCII.
      size_t run = i_;
      while (run < s_.size()) {
        unsigned char c = static_cast<unsigned char>(s_[run]);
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
      // A nonzero answer from `internal::unescaped` is the byte that a one-letter escape stands
      // for.
      if (const char plain = internal::unescaped(e)) {
        out.push_back(plain);
        continue;
      }
      if (e != 'u') return fail("invalid escape");
      uint32_t cp;
      if (!read_hex4(cp)) return false;
      // A low surrogate that comes first is refused.
      if (internal::is_low_surrogate(cp)) return fail("lone leading surrogate in hex escape");
      if (internal::is_high_surrogate(cp)) {
        if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
          // EOF is reported only when nothing at all follows the high surrogate; any other byte
          // there is a lone surrogate.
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
    // Checked before the bracket is consumed, so the error points at it. The root value is at
    // depth 0, so with a `max_depth` of 128, 128 nested containers pass and the 129th fails.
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
      // The empty array was handled before the loop, so a ']' here can only follow a comma.
      if (s_[i_] == ']' && !items.empty()) return fail_here("trailing comma");
      // The item is built in place. On a fault the whole vector is dropped with the partly built
      // tree.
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

  bool parse_object(Value& out, uint32_t depth) {
    if (depth + 1 > options_.max_depth) return fail_here("recursion limit exceeded");
    ++i_;
    // The object is created first and filled through references, so `members` and `key_ends` grow
    // in step.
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
      // The position of the key's closing quote; `RecordReader::visit` uses it to place
      // duplicate-field errors.
      Position key_end = position();
      skip_ws();
      if (i_ >= s_.size()) return fail("EOF while parsing an object");
      if (s_[i_] != ':') return fail_here("expected `:`");
      ++i_;
      skip_ws();
      Value value;
      if (!parse_value(value, depth + 1)) return false;
      std::optional<size_t> earlier;
      // With `keep_last_duplicate`, a repeated key replaces the earlier value and key position but
      // keeps the earlier slot: {"a":1,"b":2,"a":3} reads as a:3, b:2. Without it, both "a"
      // members are kept in order.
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

  std::string_view s_;
  const ParseOptions& options_;
  size_t i_ = 0;
  uint32_t line_ = 1;
  size_t line_start_ = 0;
  ParseError error_;
};

}  // namespace

// A fresh `Parser` per call; `options` must outlive it, as the parser holds a reference.
ParseResult parse(std::string_view text, const ParseOptions& options) {
  return Parser(text, options).run();
}

// ---------------------------------------------------------------------------------------------
// Reading records

std::string describe(const Value& v) {
  // Wording used inside error messages. String contents are written with `append_string`, and
  // floats with `append_double`.
  switch (v.kind()) {
    case Value::Kind::kNull:
      return "null";
    case Value::Kind::kBool:
      return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::kInteger:
      return "integer `" +
             (v.is_negative() ? std::to_string(v.as_int64_raw())
                              : std::to_string(v.as_uint64_raw())) +
             "`";
    case Value::Kind::kFloat: {
      std::string n;
      append_double(n, v.as_double());
      return "floating point `" + n + "`";
    }
    case Value::Kind::kString: {
      std::string s = "string ";
      append_string(s, v.as_string());
      return s;
    }
    case Value::Kind::kArray:
      return "sequence";
    case Value::Kind::kObject:
      return "map";
  }
  return "value";
}

Error ReadContext::error(std::string message, Position at) const {
  // Positions mean something only for stored text, so the other sources get the bare message.
  if (source_ == Source::kStoredText) {
    message += " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
  }
  return make_error(std::move(message));
}

// Type errors point at the start of the value, value errors at its end.
Error ReadContext::invalid_type(const Value& found, std::string_view expected) const {
  return error("invalid type: " + describe(found) + ", expected " + std::string(expected),
               found.start());
}

Error ReadContext::invalid_value(const Value& found, std::string_view expected) const {
  return error("invalid value: " + describe(found) + ", expected " + std::string(expected),
               found.end());
}

Error ReadContext::invalid_length(size_t count, std::string_view expected, Position at) const {
  return error("invalid length " + std::to_string(count) + ", expected " + std::string(expected),
               at);
}

Error ReadContext::missing_field(std::string_view name, Position at) const {
  return error("missing field `" + std::string(name) + "`", at);
}

Error ReadContext::duplicate_field(std::string_view name, Position at) const {
  return error("duplicate field `" + std::string(name) + "`", at);
}

Error ReadContext::too_many_elements(const Value& array, size_t count) const {
  // For stored text, the error points at the first extra element. With 3 fields and 5 items, count
  // 3 points at `items[3]`; the array's end is the fallback when count is past the items.
  if (source_ == Source::kStoredText) {
    const auto& items = array.items();
    return error("trailing characters", count < items.size() ? items[count].start() : array.end());
  }
  return invalid_length(array.items().size(), "fewer elements in array", array.end());
}

Result<bool> read_bool(const Value& v, const ReadContext& ctx) {
  if (!v.is_bool()) return ctx.invalid_type(v, "a boolean");
  return v.as_bool();
}

Result<std::string> read_string(const Value& v, const ReadContext& ctx) {
  if (!v.is_string()) return ctx.invalid_type(v, "a string");
  return v.as_string();
}

namespace {

template <typename T>
Result<T> read_integer(const Value& v, const ReadContext& ctx, const char* name) {
  // Floats such as 1.0 are a type error. A negative value is refused for unsigned `T`, so -1 as
  // u32 fails. For signed `T`, a negative value is checked against the minimum and a non-negative
  // one against the maximum, so 3000000000 as i32 is an invalid value.
  if (!v.is_integer()) return ctx.invalid_type(v, name);
  if (v.is_negative()) {
    int64_t i = v.as_int64_raw();
    if constexpr (std::is_signed_v<T>) {
      if (i >= static_cast<int64_t>(std::numeric_limits<T>::min())) return static_cast<T>(i);
    }
    return ctx.invalid_value(v, name);
  }
  uint64_t u = v.as_uint64_raw();
  if (u <= static_cast<uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(u);
  return ctx.invalid_value(v, name);
}

}  // namespace

Result<int32_t> read_i32(const Value& v, const ReadContext& ctx) {
  return read_integer<int32_t>(v, ctx, "i32");
}
Result<int64_t> read_i64(const Value& v, const ReadContext& ctx) {
  return read_integer<int64_t>(v, ctx, "i64");
}
Result<uint32_t> read_u32(const Value& v, const ReadContext& ctx) {
  return read_integer<uint32_t>(v, ctx, "u32");
}
Result<uint64_t> read_u64(const Value& v, const ReadContext& ctx) {
  return read_integer<uint64_t>(v, ctx, "u64");
}

Result<double> read_f64(const Value& v, const ReadContext& ctx) {
  // Integers are accepted too, converted by `as_double`.
  if (!v.is_number()) return ctx.invalid_type(v, "f64");
  return v.as_double();
}

RecordReader::RecordReader(const Value& value, const ReadContext& ctx, std::string_view record_name,
                           std::optional<std::string_view> array_length_text,
                           std::initializer_list<std::string_view> fields)
    : value_(value),
      ctx_(ctx),
      record_name_(record_name),
      fields_(fields),
      present_(fields.size(), false) {
  // Copied, so the text need not outlive the reader.
  if (array_length_text) array_length_text_ = std::string(*array_length_text);
}

Status RecordReader::visit(const FieldVisitor& visitor) {
  // Object members are matched to fields by key, in text order, and unknown keys are ignored. A
  // field seen twice is an error at the second key's end. When the parser kept only the last
  // duplicate, no repeat reaches this point.
  if (value_.is_object()) {
    const auto& members = value_.members();
    for (size_t m = 0; m < members.size(); ++m) {
      const auto& [key, member] = members[m];
      size_t field = fields_.size();
      // A linear search for each member, so the cost grows with members times fields.
      for (size_t f = 0; f < fields_.size(); ++f) {
        if (fields_[f] == key) {
          field = f;
          break;
        }
      }
      if (field == fields_.size()) continue;  // unknown keys are skipped
      if (present_[field]) {
        // Falls back to the object's end when no key position is stored for this member.
        Position at = m < value_.key_ends().size() ? value_.key_ends()[m] : value_.end();
        return ctx_.duplicate_field(key, at);
      }
      present_[field] = true;
      ZV_RETURN_IF_ERROR(visitor(field, member));
    }
    return {};
  }
  // Arrays fill fields by position. Extra items are always an error, while too few are an error
  // only when `array_length_text` was given.
  if (value_.is_array()) {
    const auto& items = value_.items();
    for (size_t k = 0; k < items.size(); ++k) {
      if (k >= fields_.size()) {
        return ctx_.too_many_elements(value_, k);
      }
      present_[k] = true;
      ZV_RETURN_IF_ERROR(visitor(k, items[k]));
    }
    if (array_length_text_ && items.size() < fields_.size()) {
      return ctx_.invalid_length(items.size(), *array_length_text_, value_.end());
    }
    return {};
  }
  return ctx_.invalid_type(value_, record_name_);
}

Status RecordReader::require(size_t field) const {
  // `present_` is filled by `visit`. Before `visit` every field reads as missing, reported at the
  // value's end.
  if (present_[field]) return {};
  return ctx_.missing_field(fields_[field], value_.end());
}

}  // namespace zorvane::json
