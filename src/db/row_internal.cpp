#include "db/row_internal.h"

namespace zorvane::db::internal {

Result<records::TokenUsage> read_token_usage(const Statement& row, int first) {
  records::TokenUsage u;
  ZV_ASSIGN_OR_RETURN(u.input_tokens, row.int64(first));
  ZV_ASSIGN_OR_RETURN(u.cached_input_tokens, row.int64(first + 1));
  ZV_ASSIGN_OR_RETURN(u.cache_write_input_tokens, row.int64(first + 2));
  ZV_ASSIGN_OR_RETURN(u.output_tokens, row.int64(first + 3));
  ZV_ASSIGN_OR_RETURN(u.reasoning_output_tokens, row.int64(first + 4));
  ZV_ASSIGN_OR_RETURN(u.total_tokens, row.int64(first + 5));
  return u;
}

}  // namespace zorvane::db::internal
