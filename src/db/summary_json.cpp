// The JSON forms of the dashboard summary, its cost summary and a period's cost.
#include "db/summary.h"
#include "util/json_write.h"

namespace zorvane::db {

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
  // The four periods are written in the fixed order today, week, month, all, each as a nested
  // object.
  const std::pair<const char*, const PeriodCost*> periods[] = {
      {"today", &cost.today}, {"week", &cost.week}, {"month", &cost.month}, {"all", &cost.all}};
  for (const auto& [name, period] : periods) {
    // value_by hands serialize_period_cost the output text so the period's object is appended in
    // place under its key.
    w.key(name).value_by([&](std::string& o) { serialize_period_cost(*period, o); });
  }
  w.field("pricingVersion", cost.pricing_version)
      .field("pricingSourceUrl", cost.pricing_source_url);
  // The URLs are written in the catalog's order; pricingSourceUrl above repeats the first one.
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
  // The cost summary is nested under "cost", and this end_object closes the outer object opened by
  // begin_object on the summary's writer.
  w.key("cost").value_by([&](std::string& o) { serialize_cost_summary(s.cost, o); }).end_object();
}

}  // namespace zorvane::db
