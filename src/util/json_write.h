// Compact JSON writing into a growing text buffer, keys in the order the caller writes them.
//
// Strings are escaped the one way every record uses: quote and backslash, the five short forms
// \b \t \n \f \r, other control characters as \u00xx in lower case; everything else, non-ASCII
// included, is copied as UTF-8 (invalid UTF-8 becomes U+FFFD) and the slash is not escaped.
// Doubles are written in the shortest form that reads back to the same value, with ".0" when
// whole; a value that is not finite is written as null. Thread-compatible.
#ifndef ZORVANE_UTIL_JSON_WRITE_H_
#define ZORVANE_UTIL_JSON_WRITE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::json {

// Appends `text` as a quoted, escaped JSON string.
void append_string(std::string& out, std::string_view text);
// Appends the shortest round-trip form of `value` ("1.0", "0.1", "1e21", "1.5e-7"), or null.
void append_double(std::string& out, double value);

// Writes one JSON value, commas between members and elements inserted automatically.
// The writer borrows `out`, which must outlive it; it appends and never clears.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  // Writes a member's key; the next call writes its value.
  Writer& key(std::string_view name);

  Writer& null();
  Writer& boolean(bool value);
  Writer& string(std::string_view value);
  Writer& int64(int64_t value);
  Writer& uint64(uint64_t value);
  Writer& number(double value);  // null when not finite
  // Appends text that already is one JSON value.
  Writer& raw(std::string_view json);
  // Lets a nested record's writer append its value straight into the buffer:
  // `write(std::string&)` must append exactly one JSON value.
  template <typename F>
  Writer& value_by(F&& write) {
    before_value();
    write(out_);
    return *this;
  }

  Writer& optional_string(const std::optional<std::string>& value);
  Writer& optional_number(const std::optional<double>& value);

  // Shorthands for key(name) then the value.
  Writer& field(std::string_view name, std::string_view value) { return key(name).string(value); }
  Writer& field(std::string_view name, const char* value) { return key(name).string(value); }
  Writer& field(std::string_view name, const std::string& value) { return key(name).string(value); }
  Writer& field(std::string_view name, bool value) { return key(name).boolean(value); }
  Writer& field(std::string_view name, int64_t value) { return key(name).int64(value); }
  Writer& field(std::string_view name, int32_t value) { return key(name).int64(value); }
  Writer& field(std::string_view name, uint64_t value) { return key(name).uint64(value); }
  Writer& field(std::string_view name, uint32_t value) { return key(name).uint64(value); }
  Writer& field(std::string_view name, double value) { return key(name).number(value); }
  Writer& field(std::string_view name, const std::optional<std::string>& value) {
    return key(name).optional_string(value);
  }
  Writer& field(std::string_view name, const std::optional<double>& value) {
    return key(name).optional_number(value);
  }

  std::string& buffer() { return out_; }

 private:
  void before_value();

  std::string& out_;
  // One flag per open container: whether it already holds a member or element.
  std::string nesting_;  // 'o' or 'a' per level, upper case once non-empty
  bool after_key_ = false;
};

}  // namespace zorvane::json

#endif  // ZORVANE_UTIL_JSON_WRITE_H_
