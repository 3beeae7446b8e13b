/*
 * Reads runs of consecutive integer columns from one row; the six token counts of a receipt are
 * one such run, read into a fresh usage record.
 */
#include "db/row_internal.h"

namespace zorvane::db::internal {

Status read_int64_columns(const Statement& row, int first, std::initializer_list<int64_t*> fields) {
  int column = first;
  for (int64_t* field : fields) {
    // column advances after each read, so the k-th field takes column first + k; fields before a
    // failing column keep what was already read.
    ZV_ASSIGN_OR_RETURN(*field, row.int64(column++));
  }
  return {};
}

Result<records::TokenUsage> read_token_usage(const Statement& row, int first) {
  records::TokenUsage u;
  ZV_RETURN_IF_ERROR(
      read_int64_columns(row, first,
                         {&u.input_tokens, &u.cached_input_tokens, &u.cache_write_input_tokens,
                          &u.output_tokens, &u.reasoning_output_tokens, &u.total_tokens}));
  return u;
}

}  // namespace zorvane::db::internal
