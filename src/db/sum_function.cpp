#include "db/sum_function_internal.h"

#include <sqlite3.h>

#include <cstdint>

#include "db/row_parts_internal.h"

namespace zorvane::db::internal {
namespace {

// As SQLite's SUM: NULLs are passed over, integers are added exactly, and any other value
// (a real, a text that does not read as an integer) makes the answer a real.
struct SumState {
  __int128 integers = 0;
  double reals = 0;
  bool any = false;
  bool approximate = false;
};

void sum_step(sqlite3_context* context, int, sqlite3_value** argv) {
  auto* state = static_cast<SumState*>(sqlite3_aggregate_context(context, sizeof(SumState)));
  if (state == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  const int type = sqlite3_value_numeric_type(argv[0]);
  if (type == SQLITE_NULL) return;
  state->any = true;
  if (type == SQLITE_INTEGER) {
    state->integers += sqlite3_value_int64(argv[0]);
  } else {
    state->approximate = true;
    state->reals += sqlite3_value_double(argv[0]);
  }
}

void sum_final(sqlite3_context* context) {
  auto* state = static_cast<SumState*>(sqlite3_aggregate_context(context, 0));
  if (state == nullptr || !state->any) {
    sqlite3_result_null(context);
  } else if (state->approximate) {
    sqlite3_result_double(context, static_cast<double>(state->integers) + state->reals);
  } else {
    sqlite3_result_int64(context, clamp_to_int64(state->integers));
  }
}

}  // namespace

bool install_sum_function(sqlite3* db) {
  return sqlite3_create_function_v2(db, "sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                    nullptr, sum_step, sum_final, nullptr) == SQLITE_OK;
}

}  // namespace zorvane::db::internal
