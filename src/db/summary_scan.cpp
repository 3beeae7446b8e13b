// The dashboard summary from one pass over the receipts, in parts on threads of their own
// when the table is large: each receipt's local date read and its price computed once.
#include <array>

#include "db/date_function_internal.h"
#include "db/row_internal.h"
#include "db/row_parts_internal.h"
#include "db/row_sink_internal.h"
#include "db/summary_parts_internal.h"
#include "pricing/pricing_state.h"

namespace zorvane::db::internal {
namespace {

// What one part of the table gives to the summary, with the amounts kept one by one so that
// the parts' can be added in the table's order, as each period's statement adds them.
struct SummaryPart {
  std::vector<double> amounts[4];  // today, week, month, all: the priced receipts' amounts
  int64_t unpriced[4] = {};
  // today, week and month tokens, then all tokens, input, cached input, output, reasoning
  WideSum tokens[8];
  int64_t turn_count = 0;
  // The daily series' sums of each day (input, cached input, output, reasoning, total).
  std::vector<std::array<WideSum, 5>> days;
};

constexpr const char* kSummaryRowsOfSpan =
    "SELECT zorvane_summary_row(completed_at, model, input_tokens, cached_input_tokens, "
    "cache_write_input_tokens, output_tokens, reasoning_output_tokens, total_tokens) "
    "FROM receipts WHERE rowid BETWEEN ?1 AND ?2";

// Reads the rows of `span` in the table's order, each receipt's local date read and its price
// computed once. A failure here (a value of an unexpected type, a time the built-in date()
// refuses) is left to the statements, so its text is theirs.
Status read_part(Connection& connection, const RowidSpan& span, const PeriodDates& dates,
                 const DayRange& range, const pricing::Catalog& catalog, OffsetCache& offsets,
                 SummaryPart& part) {
  part.days.assign(range.count, {});
  LocalDateReader local_dates(offsets);
  pricing::ModelMatcher models(catalog);
  const int64_t today = dates.today.time_since_epoch().count();
  const int64_t week = dates.week.time_since_epoch().count();
  const int64_t month = dates.month.time_since_epoch().count();
  auto add_row = [&](sqlite3_value** values) {
    std::optional<std::string_view> completed_at = text_value(values[0]);
    std::optional<std::optional<std::string_view>> model = optional_text_value(values[1]);
    if (!completed_at || !model) return false;
    records::TokenUsage usage;
    int64_t* counts[] = {
        &usage.input_tokens,  &usage.cached_input_tokens,     &usage.cache_write_input_tokens,
        &usage.output_tokens, &usage.reasoning_output_tokens, &usage.total_tokens};
    for (int i = 0; i < 6; ++i) {
      std::optional<int64_t> count = integer_value(values[2 + i]);
      if (!count) return false;
      *counts[i] = *count;
    }
    const LocalDay local = local_dates.local_day(*completed_at);
    if (local.kind == LocalDay::kRefused) return false;
    const bool dated = local.kind == LocalDay::kDay;
    if (dated && local.day >= range.start && local.day - range.start < range.count) {
      std::array<WideSum, 5>& day = part.days[static_cast<size_t>(local.day - range.start)];
      day[0].add(usage.input_tokens);
      day[1].add(usage.cached_input_tokens);
      day[2].add(usage.output_tokens);
      day[3].add(usage.reasoning_output_tokens);
      day[4].add(usage.total_tokens);
    }
    const bool in[4] = {dated && local.day == today,
                        dated && local.day >= week && local.day <= today,
                        dated && local.day >= month && local.day <= today, true};
    const pricing::EquivalentCost priced =
        pricing::equivalent_cost(catalog, models.match(*model), usage, *completed_at);
    const bool has_amount = priced.status == pricing::CostStatus::kPriced && priced.amount;
    for (int p = 0; p < 4; ++p) {
      if (!in[p]) continue;
      if (has_amount) {
        part.amounts[p].push_back(*priced.amount);
      } else {
        ++part.unpriced[p];
      }
      part.tokens[p].add(usage.total_tokens);
    }
    part.tokens[4].add(usage.input_tokens);
    part.tokens[5].add(usage.cached_input_tokens);
    part.tokens[6].add(usage.output_tokens);
    part.tokens[7].add(usage.reasoning_output_tokens);
    ++part.turn_count;
    return true;
  };
  ZV_ASSIGN_OR_RETURN(RowSink sink, RowSink::create(connection, "zorvane_summary_row", 8, add_row));
  ZV_ASSIGN_OR_RETURN(Statement rows, connection.prepare(kSummaryRowsOfSpan));
  ZV_RETURN_IF_ERROR(rows.bind_int64(1, span.first));
  ZV_RETURN_IF_ERROR(rows.bind_int64(2, span.last));
  return rows.run();
}

// Adds the parts in the table's order into `s`.
void combine(const std::vector<SummaryPart>& parts, const DayRange& range, DashboardSummary& s,
             std::vector<DailyUsage>& series) {
  PeriodTally periods[4];
  WideSum tokens[8];
  std::vector<std::array<WideSum, 5>> days(range.count);
  for (const SummaryPart& part : parts) {
    for (size_t d = 0; d < days.size(); ++d) {
      for (int i = 0; i < 5; ++i) days[d][i].add(part.days[d][i]);
    }
    for (int p = 0; p < 4; ++p) {
      for (double amount : part.amounts[p]) periods[p].sum += amount;
      periods[p].cost.priced_receipts += static_cast<int64_t>(part.amounts[p].size());
      periods[p].cost.unpriced_receipts += part.unpriced[p];
    }
    for (int t = 0; t < 8; ++t) tokens[t].add(part.tokens[t]);
    s.turn_count += part.turn_count;
  }
  int64_t* fields[] = {
      &s.today_tokens, &s.week_tokens,         &s.month_tokens,  &s.all_tokens,
      &s.input_tokens, &s.cached_input_tokens, &s.output_tokens, &s.reasoning_output_tokens};
  for (int t = 0; t < 8; ++t) *fields[t] = tokens[t].saturated();
  s.cost.today = periods[0].finish();
  s.cost.week = periods[1].finish();
  s.cost.month = periods[2].finish();
  s.cost.all = periods[3].finish();
  series.clear();
  series.reserve(range.count);
  for (uint32_t d = 0; d < range.count; ++d) {
    DailyUsage day{format_day(Day(std::chrono::days(range.start + d)))};
    int64_t* sums[] = {&day.input_tokens, &day.cached_input_tokens, &day.output_tokens,
                       &day.reasoning_output_tokens, &day.total_tokens};
    for (int i = 0; i < 5; ++i) *sums[i] = days[d][i].saturated();
    series.push_back(std::move(day));
  }
}

}  // namespace

Result<bool> read_summary_once(Connection& connection, const std::filesystem::path& ledger,
                               const PeriodDates& dates, const DayRange& range,
                               const pricing::Catalog& catalog, int64_t rows_per_part,
                               DashboardSummary& s, std::vector<DailyUsage>& series) {
  ZV_ASSIGN_OR_RETURN(int64_t version, connection.data_version());
  ZV_ASSIGN_OR_RETURN(std::vector<RowidSpan> spans,
                      split_rowids(connection, rows_per_part, part_count()));
  std::vector<SummaryPart> parts(spans.size());
  OffsetCache offsets;  // shared by the parts
  bool one_state = true;
  if (spans.size() > 1) {
    Status read = read_in_parts(
        connection, ledger, spans, [&](Connection& own, const RowidSpan& span, size_t i) {
          return read_part(own, span, dates, range, catalog, offsets, parts[i]);
        });
    if (!read.ok()) return false;
    ZV_ASSIGN_OR_RETURN(int64_t now, connection.data_version());
    one_state = now == version;
  }
  if (spans.size() == 1 || !one_state) {
    // A commit while the parts read may have split them between two states: read again in
    // one statement, which sees one.
    parts.assign(1, SummaryPart{});
    if (!read_part(connection, RowidSpan{}, dates, range, catalog, offsets, parts[0]).ok()) {
      return false;
    }
  }
  combine(parts, range, s, series);
  return true;
}

}  // namespace zorvane::db::internal
