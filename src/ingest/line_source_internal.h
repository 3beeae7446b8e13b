// The bytes of one long session-log line, read from the log file piece by piece, so that a line
// of any length is read within a fixed amount of memory. Internal to the rollout parser.
// Thread-compatible.
#ifndef ZORVANE_INGEST_LINE_SOURCE_INTERNAL_H_
#define ZORVANE_INGEST_LINE_SOURCE_INTERNAL_H_

#include <cstdint>
#include <string>

#include "util/json_pull.h"

namespace zorvane::ingest::internal {

// `length` bytes of the file open as `fd` from `start` on, read with pread (the descriptor's
// position is not moved). A failed read keeps the system's text in `error()`.
class FileRangeSource : public json::PullSource {
 public:
  FileRangeSource(int fd, uint64_t start, uint64_t length)
      : fd_(fd), start_(start), length_(length) {}

  int64_t read_at(uint64_t offset, char* out, size_t size) override;
  const std::string& error() const { return error_; }

 private:
  int fd_;
  uint64_t start_;
  uint64_t length_;
  std::string error_;
};

// Another source's bytes with each byte that starts no valid UTF-8 sequence replaced by U+FFFD,
// as text::to_lossy_utf8 gives them for the whole text. Read front to back; reading from an
// earlier offset starts over from the beginning.
class LossySource : public json::PullSource {
 public:
  explicit LossySource(json::PullSource& raw) : raw_(raw) {}

  int64_t read_at(uint64_t offset, char* out, size_t size) override;

 private:
  // Converts the next piece of the raw text into pending_; false at its end or on a failure.
  bool convert_more();

  json::PullSource& raw_;
  uint64_t raw_offset_ = 0;  // raw bytes converted or carried so far
  uint64_t out_offset_ = 0;  // converted offset of pending_'s first byte
  std::string carry_;        // raw bytes that may start a sequence the next piece ends
  std::string pending_;      // converted bytes not handed out yet
  std::string piece_;
  bool failed_ = false;
};

}  // namespace zorvane::ingest::internal

#endif  // ZORVANE_INGEST_LINE_SOURCE_INTERNAL_H_
