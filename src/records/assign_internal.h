// Private to the record readers: stores a read field into its record. Thread-compatible.
#ifndef ZORVANE_RECORDS_ASSIGN_INTERNAL_H_
#define ZORVANE_RECORDS_ASSIGN_INTERNAL_H_

#include <utility>

#include "util/result.h"

namespace zorvane::records::internal {

// Moves the value of `read` into `field`, or answers its error and leaves `field` alone.
template <typename T, typename U>
Status assign(T& field, Result<U> read) {
  if (!read.ok()) return std::move(read).error();
  field = std::move(read).value();
  return {};
}

}  // namespace zorvane::records::internal

#endif  // ZORVANE_RECORDS_ASSIGN_INTERNAL_H_
