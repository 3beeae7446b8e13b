// Reading records from a `Value` tree: the primitive readers, their error texts and the
// record walker.
#include "util/json_read.h"

#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "util/json_write.h"
#include "util/text.h"

namespace zorvane::json {

// Integers print from whichever half holds them, so -3 shows as "integer `-3`". Floats go through
// append_double, so 2.0 shows as "floating point `2.0`". A string shows its escaped head from
// text::refused_value, followed by its rest text unescaped.
std::string describe(const Value& v) {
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
      const text::RefusedValue shown = text::refused_value(v.as_string());
      std::string s = "string ";
      append_string(s, shown.head);
      return s + shown.rest;
    }
    case Value::Kind::kArray:
      return "sequence";
    case Value::Kind::kObject:
      return "map";
  }
  return "value";
}

Error ReadContext::error(std::string message, Position at) const {
  if (source_ == Source::kStoredText) {
    message += " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
  }
  return make_error(std::move(message));
}

// A wrong type is placed at the value's start(); invalid_value below uses its end() instead.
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

// `count` is the index of the first surplus element. For 7 elements against 5 fields, stored text
// says "trailing characters" at items[5].start(), or at the array's end if the index is past the
// items. An argument says "invalid length 7, expected fewer elements in array".
Error ReadContext::too_many_elements(const Value& array, size_t count) const {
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

// A float such as 5.0 fails as invalid type. A negative number fits only a signed T at or above
// its minimum, so -1 read as u32 gives "invalid value: integer `-1`, expected u32". A non-negative
// number must not exceed T's maximum, so 3000000000 fails for i32 but passes for u32.
template <typename T>
Result<T> read_integer(const Value& v, const ReadContext& ctx, const char* name) {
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

// Integers are accepted and converted, so one above 2^53 may come back rounded.
Result<double> read_f64(const Value& v, const ReadContext& ctx) {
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
  if (array_length_text) array_length_text_ = std::string(*array_length_text);
}

// Keys are matched linearly against the declared fields. present_ is set before the visitor runs,
// so a field whose visitor failed still counts as present. The first visitor error stops the walk.
Status RecordReader::visit(const FieldVisitor& visitor) {
  if (value_.is_object()) {
    const auto& members = value_.members();
    for (size_t m = 0; m < members.size(); ++m) {
      const auto& [key, member] = members[m];
      size_t field = fields_.size();
      for (size_t f = 0; f < fields_.size(); ++f) {
        if (fields_[f] == key) {
          field = f;
          break;
        }
      }
      if (field == fields_.size()) continue;  // unknown keys are skipped
      if (present_[field]) {
        // Reported where the repeated key ended; without a key end for this member, it falls back
        // to the record's end.
        Position at = m < value_.key_ends().size() ? value_.key_ends()[m] : value_.end();
        return ctx_.duplicate_field(key, at);
      }
      present_[field] = true;
      ZV_RETURN_IF_ERROR(visitor(field, member));
    }
    return {};
  }
  if (value_.is_array()) {
    const auto& items = value_.items();
    for (size_t k = 0; k < items.size(); ++k) {
      // Elements before the surplus one have already been visited.
      if (k >= fields_.size()) {
        return ctx_.too_many_elements(value_, k);
      }
      present_[k] = true;
      ZV_RETURN_IF_ERROR(visitor(k, items[k]));
    }
    // Checked after visiting: 3 elements with the text "struct UsageWindow with 5 elements" give
    // "invalid length 3, expected struct UsageWindow with 5 elements". Without the text, absent
    // fields are left to require().
    if (array_length_text_ && items.size() < fields_.size()) {
      return ctx_.invalid_length(items.size(), *array_length_text_, value_.end());
    }
    return {};
  }
  return ctx_.invalid_type(value_, record_name_);
}

// Reported at the record's end; when called in declared order, the first absent required field is
// the one named.
Status RecordReader::require(size_t field) const {
  if (present_[field]) return {};
  return ctx_.missing_field(fields_[field], value_.end());
}

}  // namespace zorvane::json
