/*
 * Keeps and hashes the spans a resume digest is made of. DigestSpans gathers a run's length, first
 * kDigestSpan bytes and last kDigestSpan bytes as pieces are appended, digest hashes them with
 * 64-bit FNV-1a, and read_digest_spans rebuilds the same spans for a file's first bytes with at
 * most two positioned reads, so a digest gathered while reading can be compared with one read
 * back.
 */
#include "ingest/head_digest_internal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/os_error.h"

namespace zorvane::ingest::internal {
namespace {

// The standard 64-bit FNV offset basis and prime.
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr const char* kShorterThanOffset = "the file is shorter than its stored offset";

void mix(uint64_t& hash, const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= kFnvPrime;
  }
}

}  // namespace

Status read_exactly(int fd, uint64_t at, char* out, size_t size, const char* when_short) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    // A read of zero bytes means the file ended before `size` bytes; EINTR above is retried.
    if (n == 0) return make_error(when_short);
    out += n;
    at += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return {};
}

void DigestSpans::append(const char* data, size_t size) {
  append_head(data, size);
  append_tail(data, size);
  length_ += size;
}

void DigestSpans::append(const DigestSpans& next) {
  append_head(next.head_, next.head_size_);
  // Only next's last min(length, kDigestSpan) tail bytes belong to its run.
  const size_t last = static_cast<size_t>(std::min<uint64_t>(next.length_, kDigestSpan));
  append_tail(next.tail_ + next.tail_size_ - last, last);
  length_ += next.length_;
}

void DigestSpans::jump(uint64_t length, const char* last) {
  std::memcpy(tail_, last, kDigestSpan);
  tail_size_ = kDigestSpan;
  length_ = length;
}

void DigestSpans::append_head(const char* data, size_t size) {
  const size_t taken = std::min(kDigestSpan - head_size_, size);
  std::memcpy(head_ + head_size_, data, taken);
  head_size_ += taken;
}

void DigestSpans::append_tail(const char* data, size_t size) {
  if (size >= kDigestSpan) {
    std::memcpy(tail_, data + size - kDigestSpan, kDigestSpan);
    tail_size_ = kDigestSpan;
    return;
  }
  // No room left: keep the last kDigestSpan - size bytes at the front. Example: 8000 held, 500
  // more: 8500 > 8192, so 3596 move forward and the run's last 4096 follow.
  if (tail_size_ + size > sizeof tail_) {
    const size_t kept = kDigestSpan - size;
    std::memmove(tail_, tail_ + tail_size_ - kept, kept);
    tail_size_ = kept;
  }
  std::memcpy(tail_ + tail_size_, data, size);
  tail_size_ += size;
}

uint64_t DigestSpans::digest() const {
  uint64_t hash = kFnvOffset;
  char length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<char>(length_ >> (8 * i));
  mix(hash, length, sizeof length);
  const uint64_t first = std::min(length_, kDigestSpan);
  mix(hash, head_, static_cast<size_t>(first));
  // The tail is hashed only past the head, so no byte is mixed twice: length 5000 hashes 4096 then
  // 904 bytes, length 10000 hashes bytes 0–4096 and 5904–10000.
  const uint64_t last_start = std::max(first, length_ > kDigestSpan ? length_ - kDigestSpan : 0);
  const size_t last = static_cast<size_t>(length_ - last_start);
  mix(hash, tail_ + tail_size_ - last, last);
  return hash;
}

Result<DigestSpans> read_digest_spans(int fd, uint64_t offset) {
  DigestSpans spans;
  char piece[kDigestSpan];
  const uint64_t first = std::min(offset, kDigestSpan);
  ZV_RETURN_IF_ERROR(read_exactly(fd, 0, piece, static_cast<size_t>(first), kShorterThanOffset));
  spans.append(piece, static_cast<size_t>(first));
  const uint64_t last_start = std::max(first, offset > kDigestSpan ? offset - kDigestSpan : 0);
  const size_t last = static_cast<size_t>(offset - last_start);
  ZV_RETURN_IF_ERROR(read_exactly(fd, last_start, piece, last, kShorterThanOffset));
  if (last_start == first) {
    spans.append(piece, last);
  } else {
    spans.jump(offset, piece);
  }
  return spans;
}

}  // namespace zorvane::ingest::internal
