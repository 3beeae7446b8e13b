// A small digest of the bytes of a session log before a resume offset, kept in the log's
// progress row: a pass that finds a different digest knows the file was written anew at the
// same path (its bytes before the offset are not the ones read) and reads it from its start.
// Internal to the rollout parser. Thread-safe (reads with pread only).
#ifndef ZORVANE_INGEST_HEAD_DIGEST_INTERNAL_H_
#define ZORVANE_INGEST_HEAD_DIGEST_INTERNAL_H_

#include <cstdint>

#include "util/result.h"

namespace zorvane::ingest::internal {

// Bytes read at each end of the span before the offset: the session's first lines and the
// last lines read tell one log from another, and cost two small reads a pass.
inline constexpr uint64_t kDigestSpan = 4096;

// The digest of the first `offset` bytes of the file open as `fd`: FNV-1a over the offset, the
// first kDigestSpan bytes and the last kDigestSpan bytes before it. The descriptor's position
// is not moved. Fails with the system's text, or when the file holds fewer bytes than `offset`.
Result<uint64_t> head_digest(int fd, uint64_t offset);

}  // namespace zorvane::ingest::internal

#endif  // ZORVANE_INGEST_HEAD_DIGEST_INTERNAL_H_
