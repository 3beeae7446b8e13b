#include "db/daily_usage.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>

#include "db/connection.h"
#include "db/daily_usage_internal.h"
#include "db/date_function_internal.h"
#include "db/row_internal.h"
#include "db/row_parts_internal.h"
#include "db/row_sink_internal.h"
#include "db/sqlite.h"
#include "util/json_write.h"

namespace zorvane::db {
namespace {

constexpr const char* kDailySums =
    "SELECT date(completed_at, 'localtime') AS local_date, "
    "COALESCE(SUM(input_tokens), 0), COALESCE(SUM(cached_input_tokens), 0), "
    "COALESCE(SUM(output_tokens), 0), COALESCE(SUM(reasoning_output_tokens), 0), "
    "COALESCE(SUM(total_tokens), 0) "
    "FROM receipts "
    "WHERE date(completed_at, 'localtime') BETWEEN date(?1) AND date(?2) "
    "GROUP BY local_date";

// The day statement above reads every row, because a local date has no index. The index on
// completed_at orders the texts, though, and a text that begins with a date shape
// ("DDDD-DD-DD") has its local date within a few days of the date it begins with: the day
// field runs to 31 (up to 3 days past a short month's end), the hour to 24, a written offset
// to ±14:59, and a zone's offset to ±24:59:59, less than 6 days in all. So the rows whose text
// lies between the days a week either side of the range, plus the few rows whose text has
// another shape ("now", a Julian day number, a bare time, the empty text), hold every row the
// statement counts; each of them is still tested with date() itself.
constexpr std::chrono::days kMargin{7};

// The sink below, fed the rows whose text lies in [?1, ?2): through the index when they are
// few, else by a scan of the table. Looking each row up through the index jumps about the
// table when rows of many times are mixed, and costs more than the scan once they are more
// than about an eighth of the table.
constexpr int64_t kIndexShare = 8;
constexpr const char* kTableSize = "SELECT max(rowid) FROM receipts";  // about, from the b-tree
// Counts the rows in the index range, stopping at ?3.
constexpr const char* kCountBetween =
    "SELECT count(*) FROM (SELECT 1 FROM receipts WHERE completed_at >= ?1 AND completed_at < ?2 "
    "LIMIT ?3)";
constexpr const char* kRowsBetweenByIndex =
    "SELECT zorvane_day_row(completed_at, input_tokens, cached_input_tokens, output_tokens, "
    "reasoning_output_tokens, total_tokens) FROM receipts "
    "WHERE completed_at >= ?1 AND completed_at < ?2";
constexpr const char* kRowsBetweenByScan =
    "SELECT zorvane_day_row(completed_at, input_tokens, cached_input_tokens, output_tokens, "
    "reasoning_output_tokens, total_tokens) FROM receipts "
    "WHERE rowid BETWEEN ?3 AND ?4 AND +completed_at >= ?1 AND +completed_at < ?2";
// The rows of exactly the text ?1.
constexpr const char* kRowsAt =
    "SELECT zorvane_day_row(completed_at, input_tokens, cached_input_tokens, output_tokens, "
    "reasoning_output_tokens, total_tokens) FROM receipts WHERE completed_at = ?1";
// The least text at or after (or strictly after) ?1, from the index alone.
constexpr const char* kFirstFrom =
    "SELECT completed_at FROM receipts WHERE completed_at >= ?1 ORDER BY completed_at LIMIT 1";
constexpr const char* kFirstAfter =
    "SELECT completed_at FROM receipts WHERE completed_at > ?1 ORDER BY completed_at LIMIT 1";

constexpr int kSums = 5;  // input, cached input, output, reasoning output, total
// Each day's sums, or none when the day statement must answer instead.
using DaySums = std::optional<std::vector<std::array<int64_t, kSums>>>;

bool has_date_shape(std::string_view text) {
  if (text.size() < 10) return false;
  for (size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

// The sums of each day of the range, added in any order (see WideSum).
class DayTally {
 public:
  // `offsets` may be shared with the tallies of other threads; it outlives this tally.
  DayTally(Day start, uint32_t count, internal::OffsetCache& offsets)
      : start_(start), offsets_(offsets), local_dates_(offsets), days_(count) {}

  Day start() const { return start_; }
  uint32_t count() const { return static_cast<uint32_t>(days_.size()); }
  internal::OffsetCache& offsets() const { return offsets_; }

  // Adds a row (completed_at and the five counts). False for a row this tally cannot take as
  // the day statement would (a value that is not an integer, a time the built-in refuses).
  bool add(sqlite3_value** values) {
    std::optional<std::string_view> completed_at = internal::text_value(values[0]);
    if (!completed_at) return false;
    const internal::LocalDay local = local_dates_.local_day(*completed_at);
    if (local.kind == internal::LocalDay::kRefused) return false;
    const int64_t index = local.day - start_.time_since_epoch().count();
    if (local.kind != internal::LocalDay::kDay || index < 0 ||
        index >= static_cast<int64_t>(days_.size())) {
      return true;
    }
    Sums& day = days_[static_cast<size_t>(index)];
    for (int i = 0; i < kSums; ++i) {
      std::optional<int64_t> value = internal::integer_value(values[1 + i]);
      if (!value) return false;
      day[i].add(*value);
    }
    return true;
  }

  void add(const DayTally& other) {
    for (size_t d = 0; d < days_.size(); ++d) {
      for (int i = 0; i < kSums; ++i) days_[d][i].add(other.days_[d][i]);
    }
  }

  // Every day's sums.
  DaySums sums() const {
    std::vector<std::array<int64_t, kSums>> out(days_.size());
    for (size_t d = 0; d < days_.size(); ++d) {
      for (int i = 0; i < kSums; ++i) out[d][i] = days_[d][i].saturated();
    }
    return out;
  }

 private:
  using Sums = std::array<internal::WideSum, kSums>;
  Day start_;  // the first day
  internal::OffsetCache& offsets_;
  internal::LocalDateReader local_dates_;
  std::vector<Sums> days_;
};

// Runs `query` (bound by `bind`) with the day sink feeding `tally` registered on `connection`.
Status add_rows(Connection& connection, const char* query, DayTally& tally,
                const std::function<Status(Statement&)>& bind) {
  ZV_ASSIGN_OR_RETURN(internal::RowSink sink,
                      internal::RowSink::create(connection, "zorvane_day_row", 1 + kSums,
                                                [&](sqlite3_value** v) { return tally.add(v); }));
  ZV_ASSIGN_OR_RETURN(Statement rows, connection.prepare(query));
  ZV_RETURN_IF_ERROR(bind(rows));
  return rows.run();
}

// Whether the rows whose text lies in [low, high) are at most an eighth of the table.
Result<bool> few_between(Connection& connection, const std::string& low, const std::string& high) {
  ZV_ASSIGN_OR_RETURN(Statement size, connection.prepare(kTableSize));
  ZV_ASSIGN_OR_RETURN(bool row, size.step());
  if (!row || sqlite3_column_type(size.handle(), 0) != SQLITE_INTEGER) return true;  // empty
  const int64_t limit = sqlite3_column_int64(size.handle(), 0) / kIndexShare + 1;
  ZV_ASSIGN_OR_RETURN(Statement count, connection.prepare(kCountBetween));
  ZV_RETURN_IF_ERROR(count.bind_text(1, low));
  ZV_RETURN_IF_ERROR(count.bind_text(2, high));
  ZV_RETURN_IF_ERROR(count.bind_int64(3, limit));
  ZV_ASSIGN_OR_RETURN(row, count.step());
  if (!row) return make_error(kQueryReturnedNoRows);
  ZV_ASSIGN_OR_RETURN(int64_t between, count.int64(0));
  return between < limit;
}

// Adds the rows whose text lies in [low, high) to `tallies` (the first of them when read
// through the index or in one scan; one each for the parts of a scan), and runs `also` on this
// connection, while the parts read when there are parts.
Status add_rows_between(Connection& connection, const std::filesystem::path& ledger,
                        const std::string& low, const std::string& high, int64_t rows_per_part,
                        std::deque<DayTally>& tallies, const std::function<Status()>& also) {
  ZV_ASSIGN_OR_RETURN(bool few, few_between(connection, low, high));
  auto bind_texts = [&](Statement& rows) -> Status {
    ZV_RETURN_IF_ERROR(rows.bind_text(1, low));
    return rows.bind_text(2, high);
  };
  if (few) {
    ZV_RETURN_IF_ERROR(add_rows(connection, kRowsBetweenByIndex, tallies[0], bind_texts));
    return also();
  }
  ZV_ASSIGN_OR_RETURN(std::vector<internal::RowidSpan> spans,
                      internal::split_rowids(connection, rows_per_part, internal::part_count()));
  auto bind_span = [&](const internal::RowidSpan& span) {
    return [&, span](Statement& rows) -> Status {
      ZV_RETURN_IF_ERROR(bind_texts(rows));
      ZV_RETURN_IF_ERROR(rows.bind_int64(3, span.first));
      return rows.bind_int64(4, span.last);
    };
  };
  if (spans.size() == 1) {
    ZV_RETURN_IF_ERROR(add_rows(connection, kRowsBetweenByScan, tallies[0], bind_span(spans[0])));
    return also();
  }
  while (tallies.size() < spans.size()) {
    tallies.emplace_back(tallies[0].start(), tallies[0].count(), tallies[0].offsets());
  }
  return internal::read_in_parts(
      connection, ledger, spans,
      [&](Connection& own, const internal::RowidSpan& span, size_t part) {
        return add_rows(own, kRowsBetweenByScan, tallies[part], bind_span(span));
      },
      also);
}

// Walks the index from one run of texts of the same first ten characters to the next, outside
// [low, high), and adds the rows of every text there that has no date shape. Texts of a date
// shape are skipped a day at a time, so the walk costs one look-up per day of history, not
// one per row.
Status add_rows_of_other_shapes(Connection& connection, const std::string& low,
                                const std::string& high, DayTally& tally) {
  ZV_ASSIGN_OR_RETURN(internal::RowSink sink,
                      internal::RowSink::create(connection, "zorvane_day_row", 1 + kSums,
                                                [&](sqlite3_value** v) { return tally.add(v); }));
  ZV_ASSIGN_OR_RETURN(Statement first_from, connection.prepare(kFirstFrom));
  ZV_ASSIGN_OR_RETURN(Statement first_after, connection.prepare(kFirstAfter));
  ZV_ASSIGN_OR_RETURN(Statement at, connection.prepare(kRowsAt));
  std::string position;  // the walk goes on at (or after) this text
  bool inclusive = true;
  for (;;) {
    Statement& seek = inclusive ? first_from : first_after;
    ZV_RETURN_IF_ERROR(seek.reset());
    ZV_RETURN_IF_ERROR(seek.bind_text(1, position));
    ZV_ASSIGN_OR_RETURN(bool found, seek.step());
    if (!found) return {};
    // A value that is not text (a blob sorts after every text) is left to the day statement.
    ZV_ASSIGN_OR_RETURN(std::string_view text, seek.text_view(0));
    if (text >= low && text < high) {
      position = high;
      inclusive = true;
    } else if (has_date_shape(text)) {
      // The least text after every text that begins with these ten characters.
      position.assign(text.substr(0, 10));
      ++position.back();
      inclusive = true;
    } else {
      position.assign(text);
      inclusive = false;
      ZV_RETURN_IF_ERROR(at.reset());
      ZV_RETURN_IF_ERROR(at.bind_text(1, position));
      ZV_RETURN_IF_ERROR(at.run());
    }
  }
}

// The series from the candidate rows only; none when the day statement must answer instead
// (a row the tally cannot read as it does, a sum that might overflow, a commit by another
// connection while the reads ran, which may have seen two states).
Result<DaySums> sums_of_candidates(Connection& connection, const std::filesystem::path& ledger,
                                   Day start, Day today, uint32_t count, int64_t rows_per_part) {
  const std::string low = format_day(start - kMargin), high = format_day(today + kMargin);
  ZV_ASSIGN_OR_RETURN(int64_t version, connection.data_version());
  internal::OffsetCache offsets;  // shared by the tallies of every part
  std::deque<DayTally> tallies;
  tallies.emplace_back(start, count, offsets);
  DayTally others(start, count, offsets);
  // The walk for the other shapes runs on this connection while the parts read.
  if (!add_rows_between(connection, ledger, low, high, rows_per_part, tallies, [&] {
         return add_rows_of_other_shapes(connection, low, high, others);
       }).ok()) {
    return DaySums();
  }
  ZV_ASSIGN_OR_RETURN(int64_t now, connection.data_version());
  if (now != version) return DaySums();
  for (const DayTally& tally : tallies) others.add(tally);
  return others.sums();
}

// The day statement itself, for ledgers the faster reading leaves to it.
Result<std::map<std::string, DailyUsage, std::less<>>> sums_by_statement(
    Connection& connection, const std::string& start_text, const std::string& today_text) {
  ZV_ASSIGN_OR_RETURN(Statement sums, connection.prepare(kDailySums));
  ZV_RETURN_IF_ERROR(sums.bind_text(1, start_text));
  ZV_RETURN_IF_ERROR(sums.bind_text(2, today_text));
  std::map<std::string, DailyUsage, std::less<>> by_date;
  for (;;) {
    ZV_ASSIGN_OR_RETURN(bool row, sums.step());
    if (!row) break;
    DailyUsage day;
    ZV_ASSIGN_OR_RETURN(day.date, sums.text(0));
    ZV_RETURN_IF_ERROR(internal::read_int64_columns(
        sums, 1,
        {&day.input_tokens, &day.cached_input_tokens, &day.output_tokens,
         &day.reasoning_output_tokens, &day.total_tokens}));
    std::string key = day.date;
    by_date.insert_or_assign(std::move(key), std::move(day));
  }
  return by_date;
}

}  // namespace

Result<std::vector<DailyUsage>> daily_usage(const Database& database, uint32_t days) {
  return daily_usage_for(database, days, local_today());
}

Result<std::vector<DailyUsage>> daily_usage_for(const Database& database, uint32_t days,
                                                Day today) {
  return internal::daily_usage_in_parts(database, days, today, internal::kRowsPerPart);
}

Result<std::vector<DailyUsage>> internal::daily_usage_in_parts(const Database& database,
                                                               uint32_t days, Day today,
                                                               int64_t rows_per_part) {
  uint32_t count = std::clamp<uint32_t>(days, 1, kMaxDailyUsageDays);
  Day start = today - std::chrono::days(count - 1);
  std::string start_text = format_day(start);
  std::string today_text = format_day(today);

  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  std::vector<DailyUsage> series;
  series.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    series.push_back(DailyUsage{format_day(start + std::chrono::days(i))});
  }

  ZV_ASSIGN_OR_RETURN(DaySums sums, sums_of_candidates(connection, database.ledger_path, start,
                                                       today, count, rows_per_part));
  if (sums) {
    for (uint32_t i = 0; i < count; ++i) {
      const std::array<int64_t, kSums>& s = (*sums)[i];
      DailyUsage& day = series[i];
      day.input_tokens = s[0];
      day.cached_input_tokens = s[1];
      day.output_tokens = s[2];
      day.reasoning_output_tokens = s[3];
      day.total_tokens = s[4];
    }
    return series;
  }

  return daily_usage_by_statement(connection, days, today);
}

Result<std::vector<DailyUsage>> internal::daily_usage_by_statement(Connection& connection,
                                                                   uint32_t days, Day today) {
  uint32_t count = std::clamp<uint32_t>(days, 1, kMaxDailyUsageDays);
  Day start = today - std::chrono::days(count - 1);
  std::vector<DailyUsage> series;
  series.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    series.push_back(DailyUsage{format_day(start + std::chrono::days(i))});
  }
  ZV_ASSIGN_OR_RETURN(auto by_date,
                      sums_by_statement(connection, format_day(start), format_day(today)));
  for (DailyUsage& day : series) {
    auto found = by_date.find(day.date);
    if (found != by_date.end()) day = std::move(found->second);
  }
  return series;
}

void serialize_daily_usage(const DailyUsage& day, std::string& out) {
  json::Writer w(out);
  w.begin_object()
      .field("date", day.date)
      .field("inputTokens", day.input_tokens)
      .field("cachedInputTokens", day.cached_input_tokens)
      .field("outputTokens", day.output_tokens)
      .field("reasoningOutputTokens", day.reasoning_output_tokens)
      .field("totalTokens", day.total_tokens)
      .end_object();
}

}  // namespace zorvane::db
