// One page of the receipt ledger: receipts newest first, optionally filtered by project (a
// LIKE pattern inside "%...%"), exact model and UTC completion dates, with the number that
// match; each receipt priced at read time with one pricing snapshot. With the query's reader
// and the page's JSON form. Thread-safe (each call opens its own connection, or uses the
// caller's).
#ifndef ZORVANE_DB_RECEIPT_PAGE_H_
#define ZORVANE_DB_RECEIPT_PAGE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/receipt.h"
#include "db/sqlite.h"
#include "pricing/catalog.h"
#include "util/json_read.h"
#include "util/result.h"

namespace zorvane::db {

inline constexpr uint32_t kDefaultPageSize = 30;
inline constexpr uint32_t kMaxPageSize = 100;

// Every field optional; an empty filter text is the same as an absent one.
struct ReceiptQuery {
  std::optional<uint32_t> page;       // from 1; absent or 0 is 1
  std::optional<uint32_t> page_size;  // absent 30, 0 is 1, above 100 is 100
  std::optional<std::string> project;
  std::optional<std::string> model;
  std::optional<std::string> date_from;  // "%Y-%m-%d", UTC date of completion
  std::optional<std::string> date_to;

  bool operator==(const ReceiptQuery&) const = default;
};

struct ReceiptPage {
  std::vector<Receipt> items;  // newest completion first, cost fields filled
  int64_t total = 0;           // matching receipts on all pages
  uint32_t page = 1;           // the values used
  uint32_t page_size = kDefaultPageSize;
};

Result<ReceiptPage> query_receipt_page(const Database& database, const ReceiptQuery& query);
// The same on an open connection to the ledger (the pricing comes from `database`).
Result<ReceiptPage> query_receipt_page(Connection& connection, const Database& database,
                                       const ReceiptQuery& query);

// Maps one row of the page statement (the fourteen receipt columns in schema order) and prices
// it with `catalog`: cost_status always set, equivalent_cost_usd only when priced.
Result<Receipt> map_receipt_row(const Statement& row, const pricing::Catalog& catalog);

// Reads the `query` argument of the receipt list: an object (unknown keys skipped, null is
// absent) or an array of all six values in key order ("struct ReceiptQuery with 6 elements").
Result<ReceiptQuery> receipt_query_from_value(const json::Value& value,
                                              const json::ReadContext& ctx);
Result<ReceiptQuery> receipt_query_from_value(const json::Value& value);

void serialize_receipt_page(const ReceiptPage& page, std::string& out);

}  // namespace zorvane::db

#endif  // ZORVANE_DB_RECEIPT_PAGE_H_
