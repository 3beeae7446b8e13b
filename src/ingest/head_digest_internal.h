// A small digest of the bytes of a session log before a resume offset, kept in the log's
// progress row: a pass that finds a different digest knows the file was written anew at the
// same path (its bytes before the offset are not the ones read) and reads it from its start.
// The digest stored is made of the bytes the pass itself read, gathered as it reads them: bytes
// read again at its end could already be those of a rewrite made while it read, and would then
// hide it.
// Internal to the rollout parser. Thread-compatible (DigestSpans); read_digest_spans reads with
// pread only.
#ifndef ZORVANE_INGEST_HEAD_DIGEST_INTERNAL_H_
#define ZORVANE_INGEST_HEAD_DIGEST_INTERNAL_H_

#include <cstddef>
#include <cstdint>

#include "util/result.h"

namespace zorvane::ingest::internal {

// Bytes read at each end of the span before the offset: the session's first lines and the
// last lines read tell one log from another, and cost two small reads a pass.
inline constexpr uint64_t kDigestSpan = 4096;

// What a digest is made of, for a run of bytes given piece by piece in order: its length, its
// first kDigestSpan bytes and its last kDigestSpan bytes. Holds no more than those however
// long the run grows.
class DigestSpans {
 public:
  DigestSpans() = default;

  uint64_t length() const { return length_; }

  // Makes this an empty run again. Only the counters: the spans' bytes count only up to them,
  // and a line reader clears its run for every line, most of which never fill a span.
  void clear() {
    length_ = 0;
    head_size_ = 0;
    tail_size_ = 0;
  }

  // The next `size` bytes of the run.
  void append(const char* data, size_t size);
  // The bytes of `next`, which follow those of this run.
  void append(const DigestSpans& next);
  // The run goes on to `length` bytes, of which the last kDigestSpan are `last`; those between
  // were not given. For a run that holds its first kDigestSpan bytes already and ends at least
  // kDigestSpan bytes past them.
  void jump(uint64_t length, const char* last);

  // The digest of a file whose first length() bytes this run is: FNV-1a over the length, the
  // first kDigestSpan bytes and the last kDigestSpan bytes that are not among them.
  uint64_t digest() const;

 private:
  void append_head(const char* data, size_t size);
  void append_tail(const char* data, size_t size);

  uint64_t length_ = 0;
  size_t head_size_ = 0;
  size_t tail_size_ = 0;  // the last bytes are at the end of tail_[0, tail_size_)
  char head_[kDigestSpan];
  char tail_[2 * kDigestSpan];  // room to append before moving the last bytes to the front
};

// Reads `size` bytes of the file open as `fd` from `at` into `out` with pread (the descriptor's
// position is not moved). Fails with the system's text, or `when_short` when the file ends
// first.
Status read_exactly(int fd, uint64_t at, char* out, size_t size, const char* when_short);

// The spans of the first `offset` bytes of the file open as `fd`, read with pread (the
// descriptor's position is not moved). Fails with the system's text, or when the file holds
// fewer bytes than `offset`.
Result<DigestSpans> read_digest_spans(int fd, uint64_t offset);

}  // namespace zorvane::ingest::internal

#endif  // ZORVANE_INGEST_HEAD_DIGEST_INTERNAL_H_
