// The JSON tree: building values, finding members, writing a value back as text.
#include "util/json_read.h"

#include <charconv>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json_write.h"

namespace zorvane::json {

Value Value::make_bool(bool b) {
  Value v;
  v.kind_ = Kind::kBool;
  v.bool_ = b;
  return v;
}

// Zero and positive values go through make_uint, so is_negative() is true only below zero, and
// every reader takes non-negative values from uint_.
Value Value::make_int(int64_t i) {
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
  // int_ mirrors the value, converted to int64, so as_int64_raw() also answers for non-negative
  // integers.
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
  // One key end per member, left at 0:0 (unknown), so key_ends()[m] exists for every member of a
  // built object.
  v.key_ends_.resize(v.members_.size());
  return v;
}

double Value::as_double() const {
  if (kind_ == Kind::kFloat) return double_;
  if (kind_ == Kind::kInteger) {
    return negative_ ? static_cast<double>(int_) : static_cast<double>(uint_);
  }
  // Anything that is not a number reads as 0.
  return 0;
}

// The first of repeated keys wins here, while pointer() below takes the last.
const Value* Value::find(std::string_view key) const& {
  for (const auto& [k, v] : members_) {
    if (k == key) return &v;
  }
  return nullptr;
}

// An empty path is the value itself; any other path must start with '/'. Each token is unescaped,
// ~0 to ~ and ~1 to /, with any other ~ kept as written. "/a/0/b" walks member a, then element 0,
// then member b.
const Value* Value::pointer(std::string_view path) const& {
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
      // Array indexes are plain decimal: "01", "" and "-" give nullptr, as does a number that
      // from_chars cannot fit in size_t or an index past the end.
      if (token.empty() || (token.size() > 1 && token[0] == '0')) return nullptr;
      size_t index = 0;
      auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), index);
      if (ec != std::errc() || ptr != token.data() + token.size()) return nullptr;
      current = index < current->items_.size() ? &current->items_[index] : nullptr;
    } else {
      return nullptr;
    }
    if (current == nullptr) return nullptr;
    if (next == std::string_view::npos) return current;
    pos = next + 1;
  }
}

namespace {

// Integers are written from the half that holds them, mirroring describe().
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

// Non-finite floats come out as null, so dump() followed by parse() need not give back the same
// tree.
std::string Value::dump() const {
  std::string out;
  Writer w(out);
  dump_into(*this, w);
  return out;
}

}  // namespace zorvane::json
