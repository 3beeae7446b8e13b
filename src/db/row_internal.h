// Reading runs of integer columns of a ledger row, the six token counts of a receipt among
// them; private to the ledger store. One owning thread (that of the statement).
#ifndef ZORVANE_DB_ROW_INTERNAL_H_
#define ZORVANE_DB_ROW_INTERNAL_H_

#include <cstdint>
#include <initializer_list>

#include "db/sqlite.h"
#include "records/token_usage.h"
#include "util/result.h"

namespace zorvane::db::internal {

// Reads the integer columns from `first` on into `fields`, in order; the first column that is
// not an integer answers its error.
Status read_int64_columns(const Statement& row, int first, std::initializer_list<int64_t*> fields);

// input, cached input, cache-write input, output, reasoning output and total tokens, in that
// order, from column `first` on.
Result<records::TokenUsage> read_token_usage(const Statement& row, int first);

}  // namespace zorvane::db::internal

#endif  // ZORVANE_DB_ROW_INTERNAL_H_
