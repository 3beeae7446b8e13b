// A pull reader over one JSON text: the caller walks the values in text order, reads the few it
// needs and skips the rest, and nothing is built or allocated for the values it skips.
//
// It accepts exactly the texts that `json::parse` accepts: the same grammar, white space (space,
// tab, LF, CR), strings that are valid UTF-8 without raw control characters, the same escapes
// (a \u surrogate must come as a high and low pair), numbers refused only when they overflow a
// double (unless told otherwise, as `ParseOptions::numbers` tells the tree reader),
// and at most 128 nested arrays and objects. Whether a text is valid is known only once
// it has been read to its end (`finish`): a reader that stopped early has checked only what it
// passed. The first fault stops the reader; every later call answers false and `failed()` is
// true. It reports no error text: callers that need the reader's words use `json::parse`.
//
// The text is either held whole by the caller (it must outlive the reader) or read piece by
// piece from a `PullSource`: the reader then holds a window of it, which grows only to hold one
// key, or one string or number that the caller reads, whole; values that are skipped pass
// through the window however long they are. Keys handed out stay valid until the next call.
// Thread-compatible.
#ifndef ZORVANE_UTIL_JSON_PULL_H_
#define ZORVANE_UTIL_JSON_PULL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json_read.h"

namespace zorvane::json {

// A text read in pieces by a `PullReader`, from any offset.
class PullSource {
 public:
  virtual ~PullSource() = default;
  // Copies up to `size` bytes of the text from `offset` on into `out` and answers how many:
  // 0 at the text's end, -1 when the bytes cannot be read (the reader then fails; the source
  // keeps the cause for its caller).
  virtual int64_t read_at(uint64_t offset, char* out, size_t size) = 0;
};

class PullReader {
 public:
  // Nesting deeper than this fails, as `ParseOptions::max_depth` does by default.
  static constexpr uint32_t kMaxDepth = 128;

  // Bytes asked of a source at a time.
  static constexpr size_t kSourceStep = 64 << 10;

  explicit PullReader(std::string_view text, NumberBound bound = NumberBound::kDouble)
      : s_(text), bound_(bound) {}
  // The text of `source` from `offset` on, read `step` bytes at a time.
  PullReader(PullSource& source, uint64_t offset, size_t step = kSourceStep,
             NumberBound bound = NumberBound::kDouble);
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
  // The same, keeping no more than the first `limit` bytes of the text (cut between whole
  // characters): the rest is checked and passed through the window, so a string of any length
  // costs no more memory than `limit`. `cut` (may be null) tells whether anything was left out.
  // REQUIRES: peek() == Kind::kString.
  bool read_string_prefix(std::string& out, size_t limit, bool* cut = nullptr);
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
  // Where the reader stands: bytes of the text consumed so far (with a source, counted from
  // the source's start, not from the offset the reader began at).
  uint64_t offset() const { return base_ + i_; }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }
  // Whether s_[i] exists, reading on from the source when i is at the window's end. Moves the
  // window to start at `keep` (<= i) first: `i` and `keep` are shifted with it.
  bool have(size_t& i, size_t& keep);
  bool have(size_t& i) {
    size_t keep = i;
    return have(i, keep);
  }
  // Drops the window's bytes before `keep` and appends the source's next piece; answers how far
  // the window moved. more_ is false once the source is exhausted.
  size_t refill(size_t keep);
  void skip_space() {
    while (have(i_) && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) {
      ++i_;
    }
  }
  // Index just past the token at i_ (a string, a number or a literal, by its first byte), kept
  // whole in the window, or a failure (size_t(-1)); more of the source is read as needed, so
  // i_ may move with the window. With `number`, sets it as `read_number` does; with `escaped`,
  // notes whether a string held an escape.
  size_t token_end(std::optional<int64_t>* number, bool* escaped);
  // Passes over the string that opens at i_ without keeping it: a long one goes through the
  // window.
  bool skip_string();
  bool open(char bracket);
  // After a value inside the container at depth_: the separator or the closing bracket. Sets
  // `more` when a separator led to another member (its key read) or element.
  bool after_value(bool& more);

  std::string_view s_;  // the window: the whole text, or window_ with a source
  NumberBound bound_ = NumberBound::kDouble;
  size_t i_ = 0;
  PullSource* source_ = nullptr;
  uint64_t base_ = 0;  // offset in the source of s_[0]
  uint64_t next_ = 0;  // offset in the source of the next byte to read
  size_t step_ = kSourceStep;
  bool more_ = false;  // the source may hold bytes past the window
  std::string window_;
  bool failed_ = false;
  uint32_t depth_ = 0;  // open containers
  // For each open container: its opening bracket, and whether no member was read yet.
  char bracket_[kMaxDepth + 1] = {};
  bool first_[kMaxDepth + 1] = {};
  std::string key_;  // a key with escapes, decoded
};

}  // namespace zorvane::json

#endif  // ZORVANE_UTIL_JSON_PULL_H_
