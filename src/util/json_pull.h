// A pull reader over one JSON text: the caller walks the values in text order, reads the few it
// needs and skips the rest, and nothing is built or allocated for the values it skips.
//
// It accepts exactly the texts that `json::parse` accepts: the same grammar, white space (space,
// tab, LF, CR), strings that are valid UTF-8 without raw control characters, the same escapes
// (a \u surrogate must come as a high and low pair), numbers refused only when they overflow a
// double, and at most 128 nested arrays and objects. Whether a text is valid is known only once
// it has been read to its end (`finish`): a reader that stopped early has checked only what it
// passed. The first fault stops the reader; every later call answers false and `failed()` is
// true. It reports no error text: callers that need the reader's words use `json::parse`.
//
// The text must outlive the reader; keys handed out stay valid until the next call.
// Thread-compatible.
#ifndef ZORVANE_UTIL_JSON_PULL_H_
#define ZORVANE_UTIL_JSON_PULL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::json {

class PullReader {
 public:
  // Nesting deeper than this fails, as `ParseOptions::max_depth` does by default.
  static constexpr uint32_t kMaxDepth = 128;

  explicit PullReader(std::string_view text) : s_(text) {}
  PullReader(const PullReader&) = delete;
  PullReader& operator=(const PullReader&) = delete;

  // The kind of the next value, judged by its first byte after white space. kNone at the end of
  // the text or at a byte that starts no value (consuming it then fails).
  enum class Kind { kNone, kNull, kBool, kNumber, kString, kArray, kObject };
  Kind peek();

  // Checks and passes over the next value, whatever it is.
  bool skip();
  // The next value as text, escapes decoded. REQUIRES: peek() == Kind::kString.
  bool read_string(std::string& out);
  // Passes over the next value, a number, and sets `out` to it when it is an integer (no
  // fraction, no exponent) within the signed 64-bit range, else to none.
  // REQUIRES: peek() == Kind::kNumber.
  bool read_number(std::optional<int64_t>& out);

  // Steps into the next value, an object or an array. REQUIRES: peek() is kObject / kArray.
  bool enter_object();
  bool enter_array();
  // In an entered object: reads the next member's key and its colon, leaving the reader at the
  // member's value, which the caller must then read, skip or enter. False at the object's end
  // (its closing brace consumed) or on a fault. `key` is decoded.
  bool next_member(std::string_view& key);
  // In an entered array: true when another element follows (the reader stands at it), false at
  // the array's end (its closing bracket consumed) or on a fault.
  bool next_item();

  // The outermost value has been read: true when only white space follows and nothing failed.
  bool finish();

  bool failed() const { return failed_; }
  // Bytes of the text consumed so far.
  size_t offset() const { return i_; }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }
  void skip_space() {
    while (i_ < s_.size() &&
           (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) {
      ++i_;
    }
  }
  // Moves to `end`, the index a scan answered, or fails when the scan did.
  bool advance_to(size_t end);
  bool open(char bracket);
  // After a value inside the container at depth_: the separator or the closing bracket. Sets
  // `more` when a separator led to another member (its key read) or element.
  bool after_value(bool& more);

  std::string_view s_;
  size_t i_ = 0;
  bool failed_ = false;
  uint32_t depth_ = 0;  // open containers
  // For each open container: its opening bracket, and whether no member was read yet.
  char bracket_[kMaxDepth + 1] = {};
  bool first_[kMaxDepth + 1] = {};
  std::string key_;  // a key with escapes, decoded
};

}  // namespace zorvane::json

#endif  // ZORVANE_UTIL_JSON_PULL_H_
