#include "db/summary.h"

#include "db/connection.h"
#include "db/date_function_internal.h"
#include "db/row_internal.h"
#include "db/row_sink_internal.h"
#include "pricing/equivalent_cost.h"
#include "pricing/pricing_state.h"
#include "util/json_write.h"

namespace zorvane::db {
namespace {

constexpr const char* kCostRows =
    "SELECT completed_at, model, input_tokens, cached_input_tokens, cache_write_input_tokens, "
    "output_tokens, reasoning_output_tokens, total_tokens FROM receipts "
    "WHERE (?1 = '' OR date(completed_at, 'localtime') BETWEEN date(?1) AND date(?2))";

// Every receipt once, in the table's order (the order in which each period's statement meets
// it), with the columns those statements read.
constexpr const char* kSummaryRows =
    "SELECT zorvane_summary_row(completed_at, model, input_tokens, cached_input_tokens, "
    "cache_write_input_tokens, output_tokens, reasoning_output_tokens, total_tokens) "
    "FROM receipts";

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

// Adds like SQLite's SUM over integers, which fails once a partial sum leaves 64 bits.
bool add_checked(int64_t& sum, int64_t value) { return !__builtin_add_overflow(sum, value, &sum); }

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

// The four periods' costs and the nine totals in one pass over the table, each receipt's local
// date read and its price computed once: the same figures as one statement per period, which
// each read the whole table. `overflow` tells whether a token sum left 64 bits. A failure here
// (a value of an unexpected type, a time the built-in date() refuses) is left to the
// statements, so its text is theirs.
Status read_in_one_pass(Connection& connection, const PeriodDates& dates,
                        const pricing::Catalog& catalog, DashboardSummary& s, bool& overflow) {
  internal::LocalDateReader local_dates;
  pricing::ModelMatcher models(catalog);
  PeriodTally periods[4];  // today, week, month, all
  overflow = false;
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
    const bool in_month = dated && local.day >= month && local.day <= today;
    const bool in_week = dated && local.day >= week && local.day <= today;
    const bool in_today = dated && local.day == today;
    const pricing::EquivalentCost priced =
        pricing::equivalent_cost(catalog, models.match(*model), usage, *completed_at);
    if (in_today) periods[0].add(priced);
    if (in_week) periods[1].add(priced);
    if (in_month) periods[2].add(priced);
    periods[3].add(priced);

    if (in_today) overflow |= !add_checked(s.today_tokens, usage.total_tokens);
    if (in_week) overflow |= !add_checked(s.week_tokens, usage.total_tokens);
    if (in_month) overflow |= !add_checked(s.month_tokens, usage.total_tokens);
    overflow |= !add_checked(s.all_tokens, usage.total_tokens);
    overflow |= !add_checked(s.input_tokens, usage.input_tokens);
    overflow |= !add_checked(s.cached_input_tokens, usage.cached_input_tokens);
    overflow |= !add_checked(s.output_tokens, usage.output_tokens);
    overflow |= !add_checked(s.reasoning_output_tokens, usage.reasoning_output_tokens);
    ++s.turn_count;
    return true;
  };
  ZV_ASSIGN_OR_RETURN(internal::RowSink sink,
                      internal::RowSink::create(connection, "zorvane_summary_row", 8, add_row));
  ZV_ASSIGN_OR_RETURN(Statement rows, connection.prepare(kSummaryRows));
  ZV_RETURN_IF_ERROR(rows.run());
  s.cost.today = periods[0].finish();
  s.cost.week = periods[1].finish();
  s.cost.month = periods[2].finish();
  s.cost.all = periods[3].finish();
  return {};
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

Result<DashboardSummary> dashboard_summary(const Database& database) {
  return dashboard_summary_for(database, local_today());
}

Result<DashboardSummary> dashboard_summary_for(const Database& database, Day today) {
  const PeriodDates dates{today,
                          week_start(today),
                          month_start(today),
                          format_day(today),
                          format_day(week_start(today)),
                          format_day(month_start(today))};

  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  pricing::PricingSnapshot snapshot = pricing::pricing_snapshot(database.pricing);
  const pricing::Catalog& catalog = *snapshot.catalog;

  DashboardSummary summary;
  bool overflow = false;
  if (!read_in_one_pass(connection, dates, catalog, summary, overflow).ok()) {
    summary = DashboardSummary{};
    ZV_RETURN_IF_ERROR(read_by_statements(connection, dates, catalog, summary));
  } else if (overflow) {
    return make_error(kIntegerOverflow);  // what the totals statement answers then
  }
  CostSummary& cost = summary.cost;
  cost.pricing_version = catalog.version;
  cost.pricing_source_urls = catalog.source_urls;
  if (!catalog.source_urls.empty()) cost.pricing_source_url = catalog.source_urls.front();
  cost.pricing_origin = std::string(pricing::pricing_source_word(snapshot.source));
  cost.pricing_updated_at = catalog.updated_at;
  cost.pricing_error = snapshot.error;
  return summary;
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
