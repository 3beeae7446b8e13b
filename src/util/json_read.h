// Strict JSON reading for the records the program stores and receives.
//
// The reader is our own because the program fixes its error texts and their positions and refuses
// repeated keys; no packaged JSON library reports either the way the records need.
//
// `parse` turns text into a `Value` tree that remembers where each value ended, keeps
// repeated object keys (so a record reader can refuse them), and reports syntax errors in the
// reader's fixed words ("EOF while parsing a value", "trailing characters", ...).
//
// Record readers then walk the tree through a `ReadContext`, which knows whether the record came
// from stored text (errors end with " at line L column C", a repeated key is refused, surplus
// array elements are "trailing characters") or from an already parsed command argument (no
// position, "fewer elements in array"). The primitive readers produce the fixed message forms
// "invalid type: {found}, expected {what}", "invalid value: ...", "invalid length ...",
// "missing field `{}`" and "duplicate field `{}`". Thread-compatible.
#ifndef ZORVANE_UTIL_JSON_READ_H_
#define ZORVANE_UTIL_JSON_READ_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace zorvane::json {

struct Position {
  uint32_t line = 0;  // from 1; 0 means unknown (a value not parsed from text)
  uint32_t column = 0;
};

class Value {
 public:
  enum class Kind { kNull, kBool, kInteger, kFloat, kString, kArray, kObject };
  using Member = std::pair<std::string, Value>;

  Value() = default;
  static Value make_bool(bool b);
  static Value make_int(int64_t i);
  static Value make_uint(uint64_t u);
  static Value make_double(double d);
  static Value make_string(std::string s);
  static Value make_array(std::vector<Value> items = {});
  static Value make_object(std::vector<Member> members = {});

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  bool is_bool() const { return kind_ == Kind::kBool; }
  bool is_integer() const { return kind_ == Kind::kInteger; }  // no fraction, no exponent
  bool is_float() const { return kind_ == Kind::kFloat; }
  bool is_number() const { return is_integer() || is_float(); }
  bool is_string() const { return kind_ == Kind::kString; }
  bool is_array() const { return kind_ == Kind::kArray; }
  bool is_object() const { return kind_ == Kind::kObject; }

  bool as_bool() const { return bool_; }
  // Integers: negative ones are held as int64, others as uint64 (both fit).
  bool is_negative() const { return negative_; }
  int64_t as_int64_raw() const { return int_; }
  uint64_t as_uint64_raw() const { return uint_; }
  double as_double() const;  // any number
  const std::string& as_string() const { return string_; }
  const std::vector<Value>& items() const { return items_; }
  std::vector<Value>& items() { return items_; }
  // Members in text order; a repeated key appears as often as it was written.
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }
  // First member named `key`, or nullptr. The pointer lives as long as this value, so a
  // temporary cannot be searched.
  const Value* find(std::string_view key) const&;
  const Value* find(std::string_view key) && = delete;
  // JSON-pointer lookup ("/a/0/b"), or nullptr; like find(), never on a temporary.
  const Value* pointer(std::string_view path) const&;
  const Value* pointer(std::string_view path) && = delete;

  // Where a streaming reader would stand just after this value (its last character).
  Position end() const { return end_; }
  void set_end(Position p) { end_ = p; }
  // For objects and arrays: where the opening bracket was.
  Position start() const { return start_; }
  void set_start(Position p) { start_ = p; }
  // Object members: where each member's key ended (same index as members()).
  const std::vector<Position>& key_ends() const { return key_ends_; }
  std::vector<Position>& key_ends() { return key_ends_; }

  // Compact JSON text of this value (numbers in their shortest form).
  std::string dump() const;

 private:
  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  bool negative_ = false;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  double double_ = 0;
  std::string string_;
  std::vector<Value> items_;
  std::vector<Member> members_;
  std::vector<Position> key_ends_;
  Position start_;
  Position end_;
};

struct ParseError {
  std::string message;  // the reader's words, without the position
  Position at;
  // "{message} at line {line} column {column}"
  std::string text() const;
};

// Whether a number too large for a double fails the text ("number out of range"), or is taken
// as JSON's grammar, which bounds no number, allows (the tree holds it as an infinite float).
// The pull reader (json_pull.h) takes the same choice.
enum class NumberBound { kDouble, kNone };

struct ParseOptions {
  // A command argument arrives already parsed: a repeated key keeps only its last value.
  bool keep_last_duplicate = false;
  uint32_t max_depth = 128;
  NumberBound numbers = NumberBound::kDouble;
};

// Parses one JSON value; only whitespace (space, tab, LF, CR) may follow it.
// Errors: "EOF while parsing a value", "expected value", "trailing characters", "expected `:`",
// "expected `,` or `}`", "expected `,` or `]`", "key must be a string", "trailing comma",
// "EOF while parsing an object", "EOF while parsing a list", "EOF while parsing a string",
// "invalid escape", "invalid unicode code point", "lone leading surrogate in hex escape",
// "unexpected end of hex escape", "control character (\u0000-\u001F) found while parsing a
// string", "invalid number", "number out of range", "expected ident", "recursion limit
// exceeded".
struct ParseResult {
  std::optional<Value> value;
  ParseError error;
  bool ok() const { return value.has_value(); }
};
ParseResult parse(std::string_view text, const ParseOptions& options = {});

// How a found value is described in "invalid type" and "invalid value" messages:
// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"", "sequence",
// "map"; a long string by its head: "string \"xxx\"… (130048 bytes)" (text::refused_value).
std::string describe(const Value& v);

// Whether the record being read came from stored text or from a parsed command argument.
enum class Source { kStoredText, kArgument };

class ReadContext {
 public:
  explicit ReadContext(Source source) : source_(source) {}
  Source source() const { return source_; }

  // An error at `at`, positioned in stored text, bare in an argument.
  Error error(std::string message, Position at) const;

  Error invalid_type(const Value& found, std::string_view expected) const;
  Error invalid_value(const Value& found, std::string_view expected) const;
  Error invalid_length(size_t count, std::string_view expected, Position at) const;
  Error missing_field(std::string_view name, Position at) const;
  Error duplicate_field(std::string_view name, Position at) const;
  // An array holding more elements than the record has keys: "trailing characters" at the first
  // surplus element (index `first_surplus`) in stored text, "invalid length {size}, expected
  // fewer elements in array" in an argument.
  Error too_many_elements(const Value& array, size_t first_surplus) const;

 private:
  Source source_;
};

// Primitive readers. The expected names are the reader's: "a boolean", "a string", "i32",
// "i64", "u32", "u64", "f64".
Result<bool> read_bool(const Value& v, const ReadContext& ctx);
Result<std::string> read_string(const Value& v, const ReadContext& ctx);
Result<int32_t> read_i32(const Value& v, const ReadContext& ctx);
Result<int64_t> read_i64(const Value& v, const ReadContext& ctx);
Result<uint32_t> read_u32(const Value& v, const ReadContext& ctx);
Result<uint64_t> read_u64(const Value& v, const ReadContext& ctx);
Result<double> read_f64(const Value& v, const ReadContext& ctx);

// null reads as absent; anything else through `read`.
template <typename T, typename F>
Result<std::optional<T>> read_optional(const Value& v, const ReadContext& ctx, F&& read) {
  if (v.is_null()) return std::optional<T>();
  Result<T> r = read(v, ctx);
  if (!r.ok()) return std::move(r).error();
  return std::optional<T>(std::move(r).value());
}

// Walks one record given as an object or as an array of its values in key order.
//
//   RecordReader r(v, ctx, "struct UsageWindow", "struct UsageWindow with 5 elements",
//                  {"scope", "usedPercent", "remainingPercent", "windowMinutes", "resetsAt"});
//   ZV_RETURN_IF_ERROR(r.visit([&](size_t field, const Value& value) -> Status { ... }));
//   ZV_RETURN_IF_ERROR(r.require(0));  // each required field, in declared order
//
// An object's unknown keys are skipped; a repeated known key fails with "duplicate field".
// In the array form, elements are the fields in order; when `array_length_text` is set the
// record has no defaults and fewer elements fail "invalid length {n}, expected {text}";
// more elements than fields fail as ReadContext::too_many_elements says.
// Any other value fails "invalid type: {found}, expected {record_name}".
class RecordReader {
 public:
  RecordReader(const Value& value, const ReadContext& ctx, std::string_view record_name,
               std::optional<std::string_view> array_length_text,
               std::initializer_list<std::string_view> fields);

  using FieldVisitor = std::function<Status(size_t field, const Value& value)>;
  Status visit(const FieldVisitor& visitor);

  bool present(size_t field) const { return present_[field]; }
  // "missing field `{}`" when the field was not given. Call in declared order.
  Status require(size_t field) const;
  // Where the record ended (its closing bracket), for errors raised after visit().
  Position end() const { return value_.end(); }

 private:
  const Value& value_;
  const ReadContext& ctx_;
  std::string record_name_;
  std::optional<std::string> array_length_text_;
  std::vector<std::string_view> fields_;
  std::vector<bool> present_;
};

// Parses stored text and reads one record from it with `read`, giving one error text.
template <typename T, typename F>
Result<T> read_stored(std::string_view text, F&& read) {
  ParseResult parsed = parse(text);
  if (!parsed.ok()) return make_error(parsed.error.text());
  ReadContext ctx(Source::kStoredText);
  return read(*parsed.value, ctx);
}

}  // namespace zorvane::json

#endif  // ZORVANE_UTIL_JSON_READ_H_
