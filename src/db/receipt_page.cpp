#include "db/receipt_page.h"

#include <algorithm>

#include "db/connection.h"
#include "db/row_internal.h"
#include "pricing/equivalent_cost.h"
#include "pricing/pricing_state.h"
#include "util/json_write.h"
#include "util/text.h"

namespace zorvane::db {
namespace {

constexpr const char* kFilter =
    "WHERE (?1 = '' OR project_name LIKE '%' || ?1 || '%') "
    "AND (?2 = '' OR model = ?2) "
    "AND (?3 = '' OR date(completed_at) >= date(?3)) "
    "AND (?4 = '' OR date(completed_at) <= date(?4))";

constexpr const char* kPageColumns =
    "SELECT turn_id, session_id, started_at, completed_at, project_path, project_name, "
    "model, title, input_tokens, cached_input_tokens, cache_write_input_tokens, output_tokens, "
    "reasoning_output_tokens, total_tokens ";

Status bind_filters(Statement& statement, const ReceiptQuery& q) {
  const std::optional<std::string>* filters[] = {&q.project, &q.model, &q.date_from, &q.date_to};
  for (int i = 0; i < 4; ++i) {
    ZV_RETURN_IF_ERROR(statement.bind_text(i + 1, filters[i]->value_or("")));
  }
  return {};
}

Status read_optional_text_field(const json::Value& v, const json::ReadContext& ctx,
                                std::optional<std::string>& out) {
  ZV_ASSIGN_OR_RETURN(out, json::read_optional<std::string>(v, ctx, json::read_string));
  return {};
}

Status read_optional_u32_field(const json::Value& v, const json::ReadContext& ctx,
                               std::optional<uint32_t>& out) {
  ZV_ASSIGN_OR_RETURN(out, json::read_optional<uint32_t>(v, ctx, json::read_u32));
  return {};
}

}  // namespace

Result<Receipt> map_receipt_row(const Statement& row, const pricing::Catalog& catalog) {
  Receipt r;
  ZV_ASSIGN_OR_RETURN(r.turn_id, row.text(0));
  ZV_ASSIGN_OR_RETURN(r.session_id, row.text(1));
  ZV_ASSIGN_OR_RETURN(r.started_at, row.text(2));
  ZV_ASSIGN_OR_RETURN(r.completed_at, row.text(3));
  ZV_ASSIGN_OR_RETURN(r.project_path, row.optional_text(4));
  ZV_ASSIGN_OR_RETURN(r.project_name, row.optional_text(5));
  ZV_ASSIGN_OR_RETURN(r.model, row.optional_text(6));
  ZV_ASSIGN_OR_RETURN(r.title, row.optional_text(7));
  ZV_ASSIGN_OR_RETURN(r.usage, internal::read_token_usage(row, 8));
  std::optional<std::string_view> model;
  if (r.model) model = *r.model;
  pricing::EquivalentCost cost = pricing::equivalent_cost(catalog, model, r.usage, r.completed_at);
  if (cost.status == pricing::CostStatus::kPriced) r.equivalent_cost_usd = cost.amount;
  r.cost_status = std::string(pricing::cost_status_word(cost.status));
  return r;
}

Result<ReceiptPage> query_receipt_page(const Database& database, const ReceiptQuery& query) {
  pricing::PricingSnapshot snapshot = pricing::pricing_snapshot(database.pricing);

  ReceiptPage page;
  page.page = query.page.value_or(1) == 0 ? 1 : query.page.value_or(1);
  page.page_size =
      std::clamp<uint32_t>(query.page_size.value_or(kDefaultPageSize), 1, kMaxPageSize);

  ZV_ASSIGN_OR_RETURN(Connection connection, open_reading_connection(database.ledger_path));
  {
    // With no filter every row matches: a bare count answers the same without reading rows.
    const bool unfiltered =
        query.project.value_or("").empty() && query.model.value_or("").empty() &&
        query.date_from.value_or("").empty() && query.date_to.value_or("").empty();
    ZV_ASSIGN_OR_RETURN(
        Statement count,
        connection.prepare(unfiltered
                               ? std::string("SELECT COUNT(*) FROM receipts")
                               : text::format("SELECT COUNT(*) FROM receipts {}", {kFilter})));
    if (!unfiltered) ZV_RETURN_IF_ERROR(bind_filters(count, query));
    ZV_ASSIGN_OR_RETURN(bool row, count.step());
    if (!row) return make_error(kQueryReturnedNoRows);
    ZV_ASSIGN_OR_RETURN(page.total, count.int64(0));
  }

  std::string sql = std::string(kPageColumns) + "FROM receipts " + kFilter +
                    " ORDER BY completed_at DESC LIMIT ?5 OFFSET ?6";
  ZV_ASSIGN_OR_RETURN(Statement rows, connection.prepare(sql));
  ZV_RETURN_IF_ERROR(bind_filters(rows, query));
  ZV_RETURN_IF_ERROR(rows.bind_int64(5, page.page_size));
  ZV_RETURN_IF_ERROR(rows.bind_int64(
      6, (static_cast<int64_t>(page.page) - 1) * static_cast<int64_t>(page.page_size)));
  page.items.reserve(page.page_size);
  for (;;) {
    ZV_ASSIGN_OR_RETURN(bool row, rows.step());
    if (!row) break;
    ZV_ASSIGN_OR_RETURN(Receipt receipt, map_receipt_row(rows, *snapshot.catalog));
    page.items.push_back(std::move(receipt));
  }
  return page;
}

Result<ReceiptQuery> receipt_query_from_value(const json::Value& value,
                                              const json::ReadContext& ctx) {
  ReceiptQuery q;
  json::RecordReader reader(value, ctx, "struct ReceiptQuery",
                            "struct ReceiptQuery with 6 elements",
                            {"page", "pageSize", "project", "model", "dateFrom", "dateTo"});
  ZV_RETURN_IF_ERROR(reader.visit([&](size_t field, const json::Value& v) -> Status {
    switch (field) {
      case 0:
        return read_optional_u32_field(v, ctx, q.page);
      case 1:
        return read_optional_u32_field(v, ctx, q.page_size);
      case 2:
        return read_optional_text_field(v, ctx, q.project);
      case 3:
        return read_optional_text_field(v, ctx, q.model);
      case 4:
        return read_optional_text_field(v, ctx, q.date_from);
      default:
        return read_optional_text_field(v, ctx, q.date_to);
    }
  }));
  return q;
}

Result<ReceiptQuery> receipt_query_from_value(const json::Value& value) {
  return receipt_query_from_value(value, json::ReadContext(json::Source::kArgument));
}

void serialize_receipt_page(const ReceiptPage& page, std::string& out) {
  json::Writer w(out);
  w.begin_object().key("items").begin_array();
  for (const Receipt& receipt : page.items) {
    w.value_by([&](std::string& o) { serialize_receipt(receipt, o); });
  }
  w.end_array()
      .field("total", page.total)
      .field("page", page.page)
      .field("pageSize", page.page_size)
      .end_object();
}

}  // namespace zorvane::db
