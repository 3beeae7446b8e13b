/*
 * Reads a byte range of an open log file with pread and, on top of any such source, hands out its
 * bytes converted to lossy UTF-8 piece by piece. LossySource pulls 64 KiB pieces from its raw
 * source and holds back trailing bytes that may begin a sequence the next piece ends. It keeps
 * converted bytes in pending_ until they are read, so reads should move forward: an earlier offset
 * restarts conversion from the start.
 */
#include "ingest/line_source_internal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/os_error.h"
#include "util/text.h"

namespace zorvane::ingest::internal {
namespace {

constexpr size_t kPiece = 64 << 10;

// Bytes at the end of `text` that begin a UTF-8 sequence too long for what is left of it: the
// next piece may complete it.
size_t unfinished_tail(std::string_view text) {
  const size_t n = text.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto byte = static_cast<unsigned char>(text[n - back]);
    // Example: a text ending 0xE2 0x82 finds lead 0xE2 at back 2 but wants 3, so both bytes are
    // carried; an ASCII last byte wants 1 and nothing is carried.
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t wanted = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return wanted > back ? back : 0;
  }
  return 0;
}

}  // namespace

int64_t FileRangeSource::read_at(uint64_t offset, char* out, size_t size) {
  if (offset >= length_) return 0;
  // Clamped to the range: a read never passes its end, and an offset at or past it answers 0.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(size, length_ - offset));
  while (true) {
    const ssize_t got = ::pread(fd_, out, want, static_cast<off_t>(start_ + offset));
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    error_ = last_os_error_text();
    return -1;
  }
}

bool LossySource::convert_more() {
  if (failed_) return false;
  piece_.resize(kPiece);
  const int64_t got = raw_.read_at(raw_offset_, piece_.data(), piece_.size());
  if (got < 0) {
    failed_ = true;
    return false;
  }
  // At the raw end a non-empty carry still gets one pass, converted as it stands with no tail held
  // back, so a cut-off sequence is replaced rather than lost.
  if (got == 0 && carry_.empty()) return false;
  raw_offset_ += static_cast<uint64_t>(got);
  piece_.resize(static_cast<size_t>(got));
  std::string raw = std::move(carry_);
  raw += piece_;
  carry_.clear();
  if (got > 0) {
    const size_t tail = unfinished_tail(raw);
    carry_.assign(raw, raw.size() - tail, tail);
    raw.resize(raw.size() - tail);
  }
  pending_ += text::to_lossy_utf8(raw);
  return true;
}

int64_t LossySource::read_at(uint64_t offset, char* out, size_t size) {
  if (offset < out_offset_) {  // start over
    raw_offset_ = out_offset_ = 0;
    carry_.clear();
    pending_.clear();
  }
  // Converted text that ends at or before `offset` is dropped whole, converting more until
  // `offset` falls inside pending_.
  while (out_offset_ + pending_.size() <= offset) {
    out_offset_ += pending_.size();
    pending_.clear();
    if (!convert_more()) return failed_ ? -1 : 0;
  }
  pending_.erase(0, static_cast<size_t>(offset - out_offset_));
  out_offset_ = offset;
  while (pending_.size() < size && convert_more()) {
  }
  if (failed_) return -1;
  const size_t n = std::min(size, pending_.size());
  std::memcpy(out, pending_.data(), n);
  pending_.erase(0, n);
  out_offset_ += n;
  return static_cast<int64_t>(n);
}

}  // namespace zorvane::ingest::internal
