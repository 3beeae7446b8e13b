#include "db/row_parts_internal.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "db/connection.h"

namespace zorvane::db::internal {
namespace {

Result<std::optional<int64_t>> rowid_at_end(Connection& connection, const char* which) {
  ZV_ASSIGN_OR_RETURN(Statement end,
                      connection.prepare(std::string("SELECT ") + which + "(rowid) FROM receipts"));
  ZV_ASSIGN_OR_RETURN(bool row, end.step());
  if (!row) return std::optional<int64_t>();
  Result<int64_t> rowid = end.int64(0);
  if (!rowid.ok()) return std::optional<int64_t>();  // NULL: no rows
  return std::optional<int64_t>(*rowid);
}

}  // namespace

unsigned part_count() { return std::clamp(std::thread::hardware_concurrency(), 1u, 2u); }

Result<std::vector<RowidSpan>> split_rowids(Connection& connection, int64_t rows_per_part,
                                            unsigned parts) {
  std::vector<RowidSpan> spans(1);
  // Two statements: SQLite finds a lone min() or max() of the rowid at the b-tree's ends, but
  // scans the table for both in one.
  ZV_ASSIGN_OR_RETURN(std::optional<int64_t> low, rowid_at_end(connection, "min"));
  ZV_ASSIGN_OR_RETURN(std::optional<int64_t> high, rowid_at_end(connection, "max"));
  if (!low || !high) return spans;  // an empty table
  // Rowids of a table that only grows are dense, so equal spans hold about equal rows.
  const __int128 width = static_cast<__int128>(*high) - *low + 1;
  const __int128 wanted = std::max<__int128>(1, width / std::max<int64_t>(rows_per_part, 1));
  const __int128 count = std::min<__int128>(parts, wanted);
  spans.assign(static_cast<size_t>(count), RowidSpan{});
  for (size_t i = 1; i < spans.size(); ++i) {
    const int64_t boundary = static_cast<int64_t>(*low + width * i / count);
    spans[i - 1].last = boundary - 1;
    spans[i].first = boundary;
  }
  return spans;
}

Status read_in_parts(Connection& connection, const std::filesystem::path& ledger,
                     const std::vector<RowidSpan>& spans,
                     const std::function<Status(Connection&, const RowidSpan&, size_t part)>& read,
                     const std::function<Status()>& meanwhile) {
  std::vector<std::optional<Status>> outcomes(spans.size());
  Status also;  // of `meanwhile`
  auto read_part = [&](size_t part) {
    Result<Connection> own = open_connection(ledger);
    outcomes[part] = own.ok() ? read(*own, spans[part], part) : Status(own.error());
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(spans.size());
    for (size_t part = 1; part < spans.size(); ++part) {
      try {
        threads.emplace_back(read_part, part);
      } catch (const std::system_error&) {
        read_part(part);  // no thread to be had: this one reads the part
      }
    }
    if (!spans.empty()) outcomes[0] = read(connection, spans[0], 0);
    if (meanwhile) also = meanwhile();
  }  // joined
  for (const std::optional<Status>& outcome : outcomes) {
    if (!outcome->ok()) return *outcome;
  }
  return also;
}

}  // namespace zorvane::db::internal
