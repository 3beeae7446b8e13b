// Reading one table in parts at once: the rowid range is cut into spans, and each span is read
// on a thread of its own over a connection of its own (the WAL journal lets readers run side
// by side). Whether the parts saw one state of the ledger is for the caller to check: no other
// connection may have committed while they read (data_version before and after). Private to
// the ledger store. One owning thread (that of the caller's connection); the parts' threads
// and connections are the call's own and end before it returns.
#ifndef ZORVANE_DB_ROW_PARTS_INTERNAL_H_
#define ZORVANE_DB_ROW_PARTS_INTERNAL_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "db/sqlite.h"
#include "util/result.h"

namespace zorvane::db::internal {

// Rows with first <= rowid <= last.
struct RowidSpan {
  int64_t first = INT64_MIN;
  int64_t last = INT64_MAX;
};

// Rows a part holds at least: a table is read in parts once it has twice as many; below that,
// starting threads and connections costs more than it saves (at 100,000 rows, 10,000 and
// 20,000 measured the same on an idle machine, and 20,000 starts fewer threads).
inline constexpr int64_t kRowsPerPart = 20'000;

// Spans for `parts` parts of about as many rows each, together covering every rowid; one span
// when the table is smaller than `rows_per_part` rows a part. Reads the rowid range on
// `connection`.
Result<std::vector<RowidSpan>> split_rowids(Connection& connection, int64_t rows_per_part,
                                            unsigned parts);

// A 128-bit value as the nearest signed 64-bit one.
inline int64_t clamp_to_int64(__int128 value) {
  if (value > INT64_MAX) return INT64_MAX;
  if (value < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(value);
}

// An integer sum of many parts, wide enough never to overflow, answered as the ledger's sum()
// answers it: the true sum, saturated at the ends of 64 bits, whatever the order of the parts.
struct WideSum {
  __int128 sum = 0;

  void add(int64_t value) { sum += value; }
  void add(const WideSum& other) { sum += other.sum; }
  int64_t saturated() const { return clamp_to_int64(sum); }
};

// How many parts to read a table in: two when the machine has two cores or more, the caller's
// and one more thread. Each thread and connection more costs its own mapping of the file and
// its start, which at eight parts made a refresh cost eight times the CPU of one scan for a
// wall time a little over a third of two parts'.
unsigned part_count();

// Runs `read(connection, span, part)` for every span: the first on the calling thread with
// `connection`, then `meanwhile` (when given) on it too; each other span on its own thread with
// its own connection to `ledger`. Waits for all. Answers the first failing part's error in span
// order, then that of `meanwhile`.
Status read_in_parts(Connection& connection, const std::filesystem::path& ledger,
                     const std::vector<RowidSpan>& spans,
                     const std::function<Status(Connection&, const RowidSpan&, size_t part)>& read,
                     const std::function<Status()>& meanwhile = {});

}  // namespace zorvane::db::internal

#endif  // ZORVANE_DB_ROW_PARTS_INTERNAL_H_
