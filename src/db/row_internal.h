// Reading the six token-count columns of a receipts row; private to the ledger store.
// One owning thread (that of the statement).
#ifndef ZORVANE_DB_ROW_INTERNAL_H_
#define ZORVANE_DB_ROW_INTERNAL_H_

#include "db/sqlite.h"
#include "records/token_usage.h"
#include "util/result.h"

namespace zorvane::db::internal {

// input, cached input, cache-write input, output, reasoning output and total tokens, in that
// order, from column `first` on.
Result<records::TokenUsage> read_token_usage(const Statement& row, int first);

}  // namespace zorvane::db::internal

#endif  // ZORVANE_DB_ROW_INTERNAL_H_
