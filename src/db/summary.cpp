#include "db/summary.h"

#include <algorithm>
#include <array>

#include "db/connection.h"
#include "db/daily_usage_internal.h"
#include "db/date_function_internal.h"
#include "db/row_internal.h"
#include "db/row_parts_internal.h"
#include "db/row_sink_internal.h"
#include "db/summary_internal.h"
#include "pricing/equivalent_cost.h"
#include "pricing/pricing_state.h"
#include "util/json_write.h"

namespace zorvane::db {
namespace {

constexpr const char* kCostRows =
    "SELECT completed_at, model, input_tokens, cached_input_tokens, cache_write_input_tokens, "
    "output_tokens, reasoning_output_tokens, total_tokens FROM receipts "
    "WHERE (?1 = '' OR date(completed_at, 'localtime') BETWEEN date(?1) AND date(?2))";

// The nine totals as one statement; ?1 today, ?2 the week's start, ?3 the month's start.
constexpr const char* kTotals =
    "SELECT "
    "COALESCE(SUM(CASE WHEN date(completed_at, 'localtime') = date(?1) THEN total_tokens ELSE 0 "
    "END), 0), "
    "COALESCE(SUM(CASE WHEN date(completed_at, 'localtime') BETWEEN date(?2) AND date(?1) THEN "
    "total_tokens ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN date(completed_at, 'localtime') BETWEEN date(?3) AND date(?1) THEN "
    "total_tokens ELSE 0 END), 0), "
    "COALESCE(SUM(total_tokens), 0), COALESCE(SUM(input_tokens), 0), "
    "COALESCE(SUM(cached_input_tokens), 0), COALESCE(SUM(output_tokens), 0), "
    "COALESCE(SUM(reasoning_output_tokens), 0), COUNT(*) FROM receipts";

// One period's cost, its amounts added in the order the receipts come.
struct PeriodTally {
  double sum = 0;
  PeriodCost cost;

  void add(const pricing::EquivalentCost& priced) {
    if (priced.status == pricing::CostStatus::kPriced && priced.amount) {
      sum += *priced.amount;
      ++cost.priced_receipts;
    } else {
      ++cost.unpriced_receipts;
    }
  }

  PeriodCost finish() const {
    PeriodCost out = cost;
    if (out.unpriced_receipts == 0) {
      out.status = kPeriodComplete;
      out.amount_usd = sum;
    } else if (out.priced_receipts > 0) {
      out.status = kPeriodPartial;
      out.amount_usd = sum;
    } else {
      out.status = kPeriodUnavailable;
    }
    return out;
  }
};

struct PeriodDates {
  Day today, week, month;
  std::string today_text, week_text, month_text;  // "%Y-%m-%d"
};

PeriodDates periods_of(Day today) {
  const Day week = week_start(today), month = month_start(today);
  return {today, week, month, format_day(today), format_day(week), format_day(month)};
}

// What one part of the table gives to the summary, with the amounts kept one by one so that
// the parts' can be added in the table's order, as each period's statement adds them.
struct SummaryPart {
  std::vector<double> amounts[4];  // today, week, month, all: the priced receipts' amounts
  int64_t unpriced[4] = {};
  // today, week and month tokens, then all tokens, input, cached input, output, reasoning
  internal::WideSum tokens[8];
  int64_t turn_count = 0;
  // The daily series' sums of each day (input, cached input, output, reasoning, total).
  std::vector<std::array<internal::WideSum, 5>> days;
};

// The days of the daily series read along with the summary: `count` days from `start` (a day
// number); none when count is 0.
struct DayRange {
  int64_t start = 0;
  uint32_t count = 0;
};

constexpr const char* kSummaryRowsOfSpan =
    "SELECT zorvane_summary_row(completed_at, model, input_tokens, cached_input_tokens, "
    "cache_write_input_tokens, output_tokens, reasoning_output_tokens, total_tokens) "
    "FROM receipts WHERE rowid BETWEEN ?1 AND ?2";

// Reads the rows of `span` in the table's order, each receipt's local date read and its price
// computed once. A failure here (a value of an unexpected type, a time the built-in date()
// refuses) is left to the statements, so its text is theirs.
Status read_part(Connection& connection, const internal::RowidSpan& span, const PeriodDates& dates,
                 const DayRange& range, const pricing::Catalog& catalog,
                 internal::OffsetCache& offsets, SummaryPart& part) {
  part.days.assign(range.count, {});
  internal::LocalDateReader local_dates(offsets);
  pricing::ModelMatcher models(catalog);
  const int64_t today = dates.today.time_since_epoch().count();
  const int64_t week = dates.week.time_since_epoch().count();
  const int64_t month = dates.month.time_since_epoch().count();
  auto add_row = [&](sqlite3_value** values) {
    std::optional<std::string_view> completed_at = internal::text_value(values[0]);
    std::optional<std::optional<std::string_view>> model = internal::optional_text_value(values[1]);
    if (!completed_at || !model) return false;
    records::TokenUsage usage;
    int64_t* counts[] = {
        &usage.input_tokens,  &usage.cached_input_tokens,     &usage.cache_write_input_tokens,
        &usage.output_tokens, &usage.reasoning_output_tokens, &usage.total_tokens};
    for (int i = 0; i < 6; ++i) {
      std::optional<int64_t> count = internal::integer_value(values[2 + i]);
      if (!count) return false;
      *counts[i] = *count;
    }
    const internal::LocalDay local = local_dates.local_day(*completed_at);
    if (local.kind == internal::LocalDay::kRefused) return false;
    const bool dated = local.kind == internal::LocalDay::kDay;
    if (dated && local.day >= range.start && local.day - range.start < range.count) {
      std::array<internal::WideSum, 5>& day =
          part.days[static_cast<size_t>(local.day - range.start)];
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
  ZV_ASSIGN_OR_RETURN(internal::RowSink sink,
                      internal::RowSink::create(connection, "zorvane_summary_row", 8, add_row));
  ZV_ASSIGN_OR_RETURN(Statement rows, connection.prepare(kSummaryRowsOfSpan));
  ZV_RETURN_IF_ERROR(rows.bind_int64(1, span.first));
  ZV_RETURN_IF_ERROR(rows.bind_int64(2, span.last));
  return rows.run();
}

// Adds the parts in the table's order into `s`.
void combine(const std::vector<SummaryPart>& parts, const DayRange& range, DashboardSummary& s,
             std::vector<DailyUsage>& series) {
  PeriodTally periods[4];
  internal::WideSum tokens[8];
  std::vector<std::array<internal::WideSum, 5>> days(range.count);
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

// The summary from the table read once, in parts at once when it is large; false when the
// statements must answer instead (a row the parts cannot read as they do).
Result<bool> read_once(Connection& connection, const std::filesystem::path& ledger,
                       const PeriodDates& dates, const DayRange& range,
                       const pricing::Catalog& catalog, int64_t rows_per_part, DashboardSummary& s,
                       std::vector<DailyUsage>& series) {
  ZV_ASSIGN_OR_RETURN(int64_t version, connection.data_version());
  ZV_ASSIGN_OR_RETURN(std::vector<internal::RowidSpan> spans,
                      internal::split_rowids(connection, rows_per_part, internal::part_count()));
  std::vector<SummaryPart> parts(spans.size());
  internal::OffsetCache offsets;  // shared by the parts
  bool one_state = true;
  if (spans.size() > 1) {
    Status read = internal::read_in_parts(
        connection, ledger, spans, [&](Connection& own, const internal::RowidSpan& span, size_t i) {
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
    if (!read_part(connection, internal::RowidSpan{}, dates, range, catalog, offsets, parts[0])
             .ok()) {
      return false;
    }
  }
  combine(parts, range, s, series);
  return true;
}

// The same figures one statement at a time: four cost_between and the totals.
Status read_by_statements(Connection& connection, const PeriodDates& dates,
                          const pricing::Catalog& catalog, DashboardSummary& s) {
  const std::string& today = dates.today_text;
  ZV_ASSIGN_OR_RETURN(s.cost.today, cost_between(connection, today, today, catalog));
  ZV_ASSIGN_OR_RETURN(s.cost.week, cost_between(connection, dates.week_text, today, catalog));
  ZV_ASSIGN_OR_RETURN(s.cost.month, cost_between(connection, dates.month_text, today, catalog));
  ZV_ASSIGN_OR_RETURN(s.cost.all, cost_between(connection, "", "", catalog));
  ZV_ASSIGN_OR_RETURN(Statement totals, connection.prepare(kTotals));
  ZV_RETURN_IF_ERROR(totals.bind_text(1, today));
  ZV_RETURN_IF_ERROR(totals.bind_text(2, dates.week_text));
  ZV_RETURN_IF_ERROR(totals.bind_text(3, dates.month_text));
  ZV_ASSIGN_OR_RETURN(bool row, totals.step());
  if (!row) return make_error(kQueryReturnedNoRows);
  return internal::read_int64_columns(
      totals, 0,
      {&s.today_tokens, &s.week_tokens, &s.month_tokens, &s.all_tokens, &s.input_tokens,
       &s.cached_input_tokens, &s.output_tokens, &s.reasoning_output_tokens, &s.turn_count});
}

}  // namespace

Result<PeriodCost> cost_between(Connection& connection, std::string_view start,
                                std::string_view end, const pricing::Catalog& catalog) {
  ZV_ASSIGN_OR_RETURN(Statement rows, connection.prepare(kCostRows));
  ZV_RETURN_IF_ERROR(rows.bind_text(1, start));
  ZV_RETURN_IF_ERROR(rows.bind_text(2, end));
  PeriodTally tally;
  for (;;) {
    ZV_ASSIGN_OR_RETURN(bool row, rows.step());
    if (!row) break;
    ZV_ASSIGN_OR_RETURN(std::string_view completed_at, rows.text_view(0));
    ZV_ASSIGN_OR_RETURN(std::optional<std::string_view> model, rows.optional_text_view(1));
    ZV_ASSIGN_OR_RETURN(records::TokenUsage usage, internal::read_token_usage(rows, 2));
    tally.add(pricing::equivalent_cost(catalog, model, usage, completed_at));
  }
  return tally.finish();
}

Result<DashboardSummary> internal::summary_by_statements(Connection& connection, Day today,
                                                         const pricing::Catalog& catalog) {
  const PeriodDates dates = periods_of(today);
  DashboardSummary summary;
  ZV_RETURN_IF_ERROR(read_by_statements(connection, dates, catalog, summary));
  return summary;
}

Result<DashboardSummary> dashboard_summary(const Database& database) {
  return dashboard_summary_for(database, local_today());
}

Result<DashboardSummary> dashboard_summary_for(const Database& database, Day today) {
  return internal::dashboard_summary_in_parts(database, today, internal::kRowsPerPart);
}

Result<DashboardFigures> dashboard_figures(Connection& connection, const Database& database,
                                           uint32_t days) {
  return dashboard_figures_for(connection, database, days, local_today());
}

Result<DashboardFigures> dashboard_figures_for(Connection& connection, const Database& database,
                                               uint32_t days, Day today) {
  return internal::dashboard_figures_in_parts(connection, database, days, today,
                                              internal::kRowsPerPart);
}

Result<DashboardSummary> internal::dashboard_summary_in_parts(const Database& database, Day today,
                                                              int64_t rows_per_part) {
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  ZV_ASSIGN_OR_RETURN(DashboardFigures figures,
                      dashboard_figures_in_parts(connection, database, 0, today, rows_per_part));
  return std::move(figures.summary);
}

Result<DashboardFigures> internal::dashboard_figures_in_parts(Connection& connection,
                                                              const Database& database,
                                                              uint32_t days, Day today,
                                                              int64_t rows_per_part) {
  const PeriodDates dates = periods_of(today);
  DayRange range;
  if (days > 0) {
    range.count = std::clamp<uint32_t>(days, 1, kMaxDailyUsageDays);
    range.start = (today - std::chrono::days(range.count - 1)).time_since_epoch().count();
  }

  pricing::PricingSnapshot snapshot = pricing::pricing_snapshot(database.pricing);
  const pricing::Catalog& catalog = *snapshot.catalog;

  DashboardFigures figures;
  DashboardSummary& summary = figures.summary;
  ZV_ASSIGN_OR_RETURN(bool read, read_once(connection, database.ledger_path, dates, range, catalog,
                                           rows_per_part, summary, figures.daily_usage));
  if (!read) {
    summary = DashboardSummary{};
    ZV_RETURN_IF_ERROR(read_by_statements(connection, dates, catalog, summary));
    if (days > 0) {
      ZV_ASSIGN_OR_RETURN(figures.daily_usage, daily_usage_by_statement(connection, days, today));
    }
  }
  CostSummary& cost = summary.cost;
  cost.pricing_version = catalog.version;
  cost.pricing_source_urls = catalog.source_urls;
  if (!catalog.source_urls.empty()) cost.pricing_source_url = catalog.source_urls.front();
  cost.pricing_origin = std::string(pricing::pricing_source_word(snapshot.source));
  cost.pricing_updated_at = catalog.updated_at;
  cost.pricing_error = snapshot.error;
  return figures;
}

void serialize_period_cost(const PeriodCost& cost, std::string& out) {
  json::Writer w(out);
  w.begin_object()
      .field("amountUsd", cost.amount_usd)
      .field("pricedReceipts", cost.priced_receipts)
      .field("unpricedReceipts", cost.unpriced_receipts)
      .field("status", cost.status)
      .end_object();
}

void serialize_cost_summary(const CostSummary& cost, std::string& out) {
  json::Writer w(out);
  w.begin_object();
  const std::pair<const char*, const PeriodCost*> periods[] = {
      {"today", &cost.today}, {"week", &cost.week}, {"month", &cost.month}, {"all", &cost.all}};
  for (const auto& [name, period] : periods) {
    w.key(name).value_by([&](std::string& o) { serialize_period_cost(*period, o); });
  }
  w.field("pricingVersion", cost.pricing_version)
      .field("pricingSourceUrl", cost.pricing_source_url);
  w.key("pricingSourceUrls").begin_array();
  for (const std::string& url : cost.pricing_source_urls) w.string(url);
  w.end_array();
  w.field("pricingOrigin", cost.pricing_origin)
      .field("pricingUpdatedAt", cost.pricing_updated_at)
      .field("pricingError", cost.pricing_error)
      .end_object();
}

void serialize_dashboard_summary(const DashboardSummary& s, std::string& out) {
  json::Writer w(out);
  w.begin_object()
      .field("todayTokens", s.today_tokens)
      .field("weekTokens", s.week_tokens)
      .field("monthTokens", s.month_tokens)
      .field("allTokens", s.all_tokens)
      .field("inputTokens", s.input_tokens)
      .field("cachedInputTokens", s.cached_input_tokens)
      .field("outputTokens", s.output_tokens)
      .field("reasoningOutputTokens", s.reasoning_output_tokens)
      .field("turnCount", s.turn_count);
  w.key("cost").value_by([&](std::string& o) { serialize_cost_summary(s.cost, o); }).end_object();
}

}  // namespace zorvane::db
