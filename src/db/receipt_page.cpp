#include "db/receipt_page.h"

#include <algorithm>

#include <sqlite3.h>

#include "db/connection.h"
#include "db/database.h"
#include "db/like_function_internal.h"
#include "db/receipt_page_internal.h"
#include "db/receipt_row_filter_internal.h"
#include "db/row_internal.h"
#include "db/row_sink_internal.h"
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

// The same conditions without their "?n = ''" escape, for filters that are set.
constexpr const char* kSetConditions[] = {
    "project_name LIKE '%' || ?1 || '%'",
    "model = ?2",
    "date(completed_at) >= date(?3)",
    "date(completed_at) <= date(?4)",
};

constexpr const char* kPageColumns =
    "SELECT turn_id, session_id, started_at, completed_at, project_path, project_name, "
    "model, title, input_tokens, cached_input_tokens, cache_write_input_tokens, output_tokens, "
    "reasoning_output_tokens, total_tokens ";

Status bind_filters(Statement& statement, const ReceiptQuery& q) {
  const std::optional<std::string>* filters[] = {&q.project, &q.model, &q.date_from, &q.date_to};
  // A statement that names only some of the filters has fewer parameters.
  const int count = std::min(4, sqlite3_bind_parameter_count(statement.handle()));
  for (int i = 0; i < count; ++i) {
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

namespace {

struct PageWindow {
  ReceiptPage page;
  int64_t offset = 0;  // receipts before the page, in 64 bits
};

PageWindow window_of(const ReceiptQuery& query) {
  PageWindow w;
  w.page.page = query.page.value_or(1) == 0 ? 1 : query.page.value_or(1);
  w.page.page_size =
      std::clamp<uint32_t>(query.page_size.value_or(kDefaultPageSize), 1, kMaxPageSize);
  w.offset = (static_cast<int64_t>(w.page.page) - 1) * static_cast<int64_t>(w.page.page_size);
  return w;
}

bool unfiltered(const ReceiptQuery& q) {
  return q.project.value_or("").empty() && q.model.value_or("").empty() &&
         q.date_from.value_or("").empty() && q.date_to.value_or("").empty();
}

// The filter's conditions whose filter is set and that `tested` does not test in the program,
// joined by AND: a condition of an empty filter holds for every row, and leaving it out spares
// its test on each of them.
std::string set_conditions(const ReceiptQuery& q, const internal::ReceiptRowFilter& tested) {
  const std::optional<std::string>* filters[] = {&q.project, &q.model, &q.date_from, &q.date_to};
  const bool in_program[] = {false, false, tested.tests_dates(), tested.tests_dates()};
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (filters[i]->value_or("").empty() || in_program[i]) continue;
    out += out.empty() ? "WHERE " : " AND ";
    out += kSetConditions[i];
  }
  return out;
}

Status read_items(Statement& rows, const pricing::Catalog& catalog, ReceiptPage& page) {
  for (;;) {
    ZV_ASSIGN_OR_RETURN(bool row, rows.step());
    if (!row) return {};
    ZV_ASSIGN_OR_RETURN(Receipt receipt, map_receipt_row(rows, catalog));
    page.items.push_back(std::move(receipt));
  }
}

// The page through the two statements of the filter clause: a count, then the page's rows.
Result<ReceiptPage> page_by_statements(Connection& connection, const pricing::Catalog& catalog,
                                       const ReceiptQuery& query) {
  PageWindow w = window_of(query);
  ReceiptPage& page = w.page;
  {
    ZV_ASSIGN_OR_RETURN(Statement count, connection.prepare(text::format(
                                             "SELECT COUNT(*) FROM receipts {}", {kFilter})));
    ZV_RETURN_IF_ERROR(bind_filters(count, query));
    ZV_ASSIGN_OR_RETURN(bool row, count.step());
    if (!row) return make_error(kQueryReturnedNoRows);
    ZV_ASSIGN_OR_RETURN(page.total, count.int64(0));
  }
  std::string sql = std::string(kPageColumns) + "FROM receipts " + kFilter +
                    " ORDER BY completed_at DESC LIMIT ?5 OFFSET ?6";
  ZV_ASSIGN_OR_RETURN(Statement rows, connection.prepare(sql));
  ZV_RETURN_IF_ERROR(bind_filters(rows, query));
  ZV_RETURN_IF_ERROR(rows.bind_int64(5, page.page_size));
  ZV_RETURN_IF_ERROR(rows.bind_int64(6, w.offset));
  page.items.reserve(page.page_size);
  ZV_RETURN_IF_ERROR(read_items(rows, catalog, page));
  return std::move(w.page);
}

// With no filter every row matches: a bare count, and the page read along the time index,
// whose skipped entries need no row of the table.
Result<ReceiptPage> unfiltered_page(Connection& connection, const pricing::Catalog& catalog,
                                    const ReceiptQuery& query) {
  PageWindow w = window_of(query);
  ReceiptPage& page = w.page;
  {
    ZV_ASSIGN_OR_RETURN(Statement count, connection.prepare("SELECT COUNT(*) FROM receipts"));
    ZV_ASSIGN_OR_RETURN(bool row, count.step());
    if (!row) return make_error(kQueryReturnedNoRows);
    ZV_ASSIGN_OR_RETURN(page.total, count.int64(0));
  }
  ZV_ASSIGN_OR_RETURN(Statement rows,
                      connection.prepare(std::string(kPageColumns) +
                                         "FROM receipts ORDER BY completed_at DESC LIMIT ?1 "
                                         "OFFSET ?2"));
  ZV_RETURN_IF_ERROR(rows.bind_int64(1, page.page_size));
  ZV_RETURN_IF_ERROR(rows.bind_int64(2, w.offset));
  page.items.reserve(page.page_size);
  ZV_RETURN_IF_ERROR(read_items(rows, catalog, page));
  return std::move(w.page);
}

// With a filter: one walk of the filter index, newest first, tests each entry from the index
// alone, counts the matches and keeps the rowids of the page's; only those rows are read from
// the table. The project and the model are tested in SQL (like() reads its pattern once), the
// dates in the program, which spares two calls of date() per entry. The walk hands its rows to a
// sink inside SQLite (stepping each out costs more than the walk), which checks that they come
// newest first, as a scan of the index yields them. None when the walk cannot answer so (the index
// is missing, a time is not a text, the order is another): the statements answer then.
Result<std::optional<ReceiptPage>> filtered_page(Connection& connection,
                                                 const pricing::Catalog& catalog,
                                                 const ReceiptQuery& query) {
  PageWindow w = window_of(query);
  ReceiptPage& page = w.page;
  std::vector<int64_t> rowids;
  rowids.reserve(page.page_size);
  const int64_t end = w.offset + page.page_size;
  int64_t matched = 0;
  std::string previous;
  bool first = true;
  internal::ReceiptRowFilter filter(query);
  ZV_ASSIGN_OR_RETURN(
      internal::RowSink sink,
      internal::RowSink::create(connection, "zorvane_page_row", 2, [&](sqlite3_value** v) {
        std::optional<std::string_view> completed_at = internal::text_value(v[1]);
        if (!completed_at || (!first && *completed_at > previous)) return false;
        first = false;
        previous.assign(*completed_at);
        internal::ReceiptRowFilter::Verdict verdict = filter.test(*completed_at);
        if (verdict == internal::ReceiptRowFilter::kRefused) return false;
        if (verdict == internal::ReceiptRowFilter::kDrop) return true;
        if (matched >= w.offset && matched < end) rowids.push_back(sqlite3_value_int64(v[0]));
        ++matched;
        return true;
      }));
  Result<Statement> walk = connection.prepare(
      std::string("SELECT zorvane_page_row(rowid, completed_at) FROM receipts INDEXED BY ") +
      kFilterIndex + " " + set_conditions(query, filter));
  if (!walk.ok()) return std::optional<ReceiptPage>();
  ZV_RETURN_IF_ERROR(bind_filters(*walk, query));
  Status walked = walk->run();
  if (!walked.ok()) {
    if (walked.error().message == internal::kRowRefused) return std::optional<ReceiptPage>();
    return walked.error();
  }
  page.total = matched;
  ZV_ASSIGN_OR_RETURN(Statement rows, connection.prepare(std::string(kPageColumns) +
                                                         "FROM receipts WHERE rowid = ?1"));
  page.items.reserve(rowids.size());
  for (int64_t rowid : rowids) {
    ZV_RETURN_IF_ERROR(rows.reset());
    ZV_RETURN_IF_ERROR(rows.bind_int64(1, rowid));
    ZV_RETURN_IF_ERROR(read_items(rows, catalog, page));
  }
  return std::optional<ReceiptPage>(std::move(w.page));
}

}  // namespace

Result<ReceiptPage> query_receipt_page(const Database& database, const ReceiptQuery& query) {
  ZV_ASSIGN_OR_RETURN(Connection connection, open_connection(database.ledger_path));
  return query_receipt_page(connection, database, query);
}

Result<ReceiptPage> query_receipt_page(Connection& connection, const Database& database,
                                       const ReceiptQuery& query) {
  pricing::PricingSnapshot snapshot = pricing::pricing_snapshot(database.pricing);
  const pricing::Catalog& catalog = *snapshot.catalog;
  if (int code = internal::install_like_function(connection.handle()); code != SQLITE_OK) {
    return make_error(sqlite_error_text(connection.handle(), code));
  }
  if (unfiltered(query)) return unfiltered_page(connection, catalog, query);
  ZV_ASSIGN_OR_RETURN(std::optional<ReceiptPage> page, filtered_page(connection, catalog, query));
  if (page) return std::move(*page);
  return page_by_statements(connection, catalog, query);
}

Result<ReceiptPage> internal::receipt_page_by_statements(Connection& connection,
                                                         const pricing::Catalog& catalog,
                                                         const ReceiptQuery& query) {
  if (int code = install_like_function(connection.handle()); code != SQLITE_OK) {
    return make_error(sqlite_error_text(connection.handle(), code));
  }
  return page_by_statements(connection, catalog, query);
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
