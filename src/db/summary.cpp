#include "db/summary.h"

#include "db/connection.h"
#include "db/row_internal.h"
#include "pricing/equivalent_cost.h"
#include "pricing/pricing_state.h"
#include "util/json_write.h"

namespace zorvane::db {
namespace {

constexpr const char* kCostRows =
    "SELECT completed_at, model, input_tokens, cached_input_tokens, cache_write_input_tokens, "
    "output_tokens, reasoning_output_tokens, total_tokens FROM receipts "
    "WHERE (?1 = '' OR date(completed_at, 'localtime') BETWEEN date(?1) AND date(?2))";

// Every receipt once, with its local completion date (NULL when its time does not read), in
// the table's order: the order in which each period's statement would meet it.
constexpr const char* kSummaryRows =
    "SELECT date(completed_at, 'localtime'), completed_at, model, input_tokens, "
    "cached_input_tokens, cache_write_input_tokens, output_tokens, reasoning_output_tokens, "
    "total_tokens FROM receipts";

// Adds like SQLite's SUM over integers, which fails once a partial sum leaves 64 bits.
bool add_checked(int64_t& sum, int64_t value) { return !__builtin_add_overflow(sum, value, &sum); }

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
};

PeriodCost finish(PeriodTally tally) {
  PeriodCost cost = tally.cost;
  if (cost.unpriced_receipts == 0) {
    cost.status = kPeriodComplete;
    cost.amount_usd = tally.sum;
  } else if (cost.priced_receipts > 0) {
    cost.status = kPeriodPartial;
    cost.amount_usd = tally.sum;
  } else {
    cost.status = kPeriodUnavailable;
  }
  return cost;
}

// The four periods' costs and the nine totals in one pass over the table, each receipt priced
// once: the same figures as one statement per period, which each read the whole table.
Status read_in_one_pass(Connection& connection, const std::string& today, const std::string& week,
                        const std::string& month, const pricing::Catalog& catalog,
                        DashboardSummary& s) {
  ZV_ASSIGN_OR_RETURN(Statement rows, connection.prepare(kSummaryRows));
  PeriodTally periods[4];  // today, week, month, all
  bool overflow = false;
  for (;;) {
    ZV_ASSIGN_OR_RETURN(bool row, rows.step());
    if (!row) break;
    ZV_ASSIGN_OR_RETURN(std::optional<std::string_view> local, rows.optional_text_view(0));
    const bool in_today = local && *local == today;
    const bool in_week = local && *local >= week && *local <= today;
    const bool in_month = local && *local >= month && *local <= today;
    ZV_ASSIGN_OR_RETURN(std::string_view completed_at, rows.text_view(1));
    ZV_ASSIGN_OR_RETURN(std::optional<std::string_view> model, rows.optional_text_view(2));
    ZV_ASSIGN_OR_RETURN(records::TokenUsage usage, internal::read_token_usage(rows, 3));
    const pricing::EquivalentCost priced =
        pricing::equivalent_cost(catalog, model, usage, completed_at);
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
  }
  if (overflow) return make_error(kIntegerOverflow);
  s.cost.today = finish(periods[0]);
  s.cost.week = finish(periods[1]);
  s.cost.month = finish(periods[2]);
  s.cost.all = finish(periods[3]);
  return {};
}

}  // namespace

Result<PeriodCost> cost_between(Connection& connection, std::string_view start,
                                std::string_view end, const pricing::Catalog& catalog) {
  ZV_ASSIGN_OR_RETURN(Statement rows, connection.prepare(kCostRows));
  ZV_RETURN_IF_ERROR(rows.bind_text(1, start));
  ZV_RETURN_IF_ERROR(rows.bind_text(2, end));
  double sum = 0;
  PeriodCost cost;
  for (;;) {
    ZV_ASSIGN_OR_RETURN(bool row, rows.step());
    if (!row) break;
    ZV_ASSIGN_OR_RETURN(std::string_view completed_at, rows.text_view(0));
    ZV_ASSIGN_OR_RETURN(std::optional<std::string_view> model, rows.optional_text_view(1));
    ZV_ASSIGN_OR_RETURN(records::TokenUsage usage, internal::read_token_usage(rows, 2));
    pricing::EquivalentCost priced = pricing::equivalent_cost(catalog, model, usage, completed_at);
    if (priced.status == pricing::CostStatus::kPriced && priced.amount) {
      sum += *priced.amount;
      ++cost.priced_receipts;
    } else {
      ++cost.unpriced_receipts;
    }
  }
  if (cost.unpriced_receipts == 0) {
    cost.status = kPeriodComplete;
    cost.amount_usd = sum;
  } else if (cost.priced_receipts > 0) {
    cost.status = kPeriodPartial;
    cost.amount_usd = sum;
  } else {
    cost.status = kPeriodUnavailable;
  }
  return cost;
}

Result<DashboardSummary> dashboard_summary(const Database& database) {
  return dashboard_summary_for(database, local_today());
}

Result<DashboardSummary> dashboard_summary_for(const Database& database, Day today) {
  std::string today_text = format_day(today);
  std::string week_text = format_day(week_start(today));
  std::string month_text = format_day(month_start(today));

  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  pricing::PricingSnapshot snapshot = pricing::pricing_snapshot(database.pricing);
  const pricing::Catalog& catalog = *snapshot.catalog;

  DashboardSummary summary;
  CostSummary& cost = summary.cost;
  ZV_RETURN_IF_ERROR(
      read_in_one_pass(connection, today_text, week_text, month_text, catalog, summary));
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
