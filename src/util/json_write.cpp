/*
 * Produces compact JSON text: append_string and append_double each format a single string or
 * double, and Writer builds whole values on top of them by appending to a borrowed buffer. Writer
 * keeps one letter per open container in nesting_, plus an after_key_ flag. before_value()
 * consults both to decide whether a comma goes before each value, and key() does the same for
 * object members. Callers must pair each begin with the matching end and give every object member
 * a key() before its value; the asserts check only part of this, and only in debug builds.
 */
#include "util/json_write.h"

#include "util/text.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zorvane::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // decode_utf8 sets n to the length of the sequence at i, or to 0 when it is broken. Good
    // sequences are copied whole, so multibyte text is never escaped.
    if (c >= 0x80) {
      size_t n;
      text::decode_utf8(text, i, n);
      if (n == 0) {
        out.append("\xEF\xBF\xBD");  // U+FFFD for a broken byte
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

void append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  char buf[64];
  // std::to_chars without a format gives the shortest text that reads back to the same double; 64
  // bytes hold any such form.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  assert(ec == std::errc());
  std::string_view text(buf, end - buf);
  const size_t e = text.find('e');
  if (e == std::string_view::npos) {
    out.append(text);
    // A whole number still reads as a float: "1.0", not "1".
    if (text.find('.') == std::string_view::npos) out.append(".0");
    return;
  }
  // The exponent without "+" and without leading zeros: "1e21", "1.5e-7" (not "1e+21",
  // "1.5e-07").
  out.append(text.substr(0, e + 1));
  std::string_view exponent = text.substr(e + 1);
  if (exponent.front() == '+') {
    exponent.remove_prefix(1);
  } else if (exponent.front() == '-') {
    out.push_back('-');
    exponent.remove_prefix(1);
  }
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  out.append(exponent);
}

// Inside an array, 'a' means empty: the first element turns it into 'A', and every later element
// is preceded by a comma. No comma is written right after a key or at top level, since key()
// already handled object members.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (nesting_.empty()) return;
  char& top = nesting_.back();
  if (top == 'A') {
    out_.push_back(',');
  } else if (top == 'a') {
    top = 'A';
  }
}

Writer& Writer::begin_object() {
  before_value();
  out_.push_back('{');
  nesting_.push_back('o');
  return *this;
}

Writer& Writer::end_object() {
  assert(!nesting_.empty() && (nesting_.back() == 'o' || nesting_.back() == 'O'));
  nesting_.pop_back();
  out_.push_back('}');
  return *this;
}

Writer& Writer::begin_array() {
  before_value();
  out_.push_back('[');
  nesting_.push_back('a');
  return *this;
}

Writer& Writer::end_array() {
  assert(!nesting_.empty() && (nesting_.back() == 'a' || nesting_.back() == 'A'));
  nesting_.pop_back();
  out_.push_back(']');
  return *this;
}

// Every key except the container's first is preceded by a comma; the first key turns 'o' into 'O'.
// The next value call clears after_key_.
Writer& Writer::key(std::string_view name) {
  assert(!nesting_.empty() && !after_key_);
  char& top = nesting_.back();
  if (top == 'O') {
    out_.push_back(',');
  } else {
    top = 'O';
  }
  append_string(out_, name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_.append("null");
  return *this;
}

Writer& Writer::boolean(bool value) {
  before_value();
  out_.append(value ? "true" : "false");
  return *this;
}

Writer& Writer::string(std::string_view value) {
  before_value();
  append_string(out_, value);
  return *this;
}

// 24 bytes hold the longest int64 or uint64 text, which is 20 characters including any sign.
Writer& Writer::int64(int64_t value) {
  before_value();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, end);
  return *this;
}

Writer& Writer::uint64(uint64_t value) {
  before_value();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, end);
  return *this;
}

Writer& Writer::number(double value) {
  before_value();
  append_double(out_, value);
  return *this;
}

// The text is appended unchecked, so a malformed value makes the output malformed.
Writer& Writer::raw(std::string_view json) {
  before_value();
  out_.append(json);
  return *this;
}

// An absent value is written as null.
Writer& Writer::optional_string(const std::optional<std::string>& value) {
  return value ? string(*value) : null();
}

Writer& Writer::optional_number(const std::optional<double>& value) {
  return value ? number(*value) : null();
}

}  // namespace zorvane::json
