#include "ingest/head_digest_internal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/os_error.h"

namespace zorvane::ingest::internal {
namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

void mix(uint64_t& hash, const unsigned char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= kFnvPrime;
  }
}

// Mixes `size` bytes of the file from `at` into `hash`.
Status mix_range(int fd, uint64_t at, size_t size, uint64_t& hash) {
  unsigned char buffer[kDigestSpan];
  while (size > 0) {
    const ssize_t n = ::pread(fd, buffer, std::min(size, sizeof buffer), static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    if (n == 0) return make_error("the file is shorter than its stored offset");
    mix(hash, buffer, static_cast<size_t>(n));
    at += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

Result<uint64_t> head_digest(int fd, uint64_t offset) {
  uint64_t hash = kFnvOffset;
  unsigned char length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(offset >> (8 * i));
  mix(hash, length, sizeof length);
  const uint64_t first = std::min(offset, kDigestSpan);
  ZV_RETURN_IF_ERROR(mix_range(fd, 0, first, hash));
  const uint64_t last_start = std::max(first, offset > kDigestSpan ? offset - kDigestSpan : 0);
  ZV_RETURN_IF_ERROR(mix_range(fd, last_start, offset - last_start, hash));
  return hash;
}

}  // namespace zorvane::ingest::internal
