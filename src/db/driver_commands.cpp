// Driver subcommands over one ledger file (DIR/ledger.sqlite3, the default place without
// --data):
//   summary  --data DIR                  prints the DashboardSummary
//   daily    --data DIR [--days N]       prints the DailyUsage list (N defaults to 7)
//   receipts --data DIR [--query JSON]   prints the ReceiptPage for a ReceiptQuery argument
#include <string>

#include "db/daily_usage.h"
#include "db/database.h"
#include "db/receipt_page.h"
#include "db/summary.h"
#include "driver/command.h"
#include "driver/ledger.h"
#include "util/json_read.h"

namespace zorvane::db {
namespace {

int summary(int argc, char** argv) {
  Result<Database> database =
      driver::open_ledger(driver::parse_args(argc, argv), driver::WithoutData::kDefaultLedger);
  if (!database.ok()) return driver::fail(database.error().message);
  Result<DashboardSummary> result = dashboard_summary(*database);
  return driver::answer(result, serialize_dashboard_summary);
}

int daily(int argc, char** argv) {
  driver::Args args = driver::parse_args(argc, argv);
  Result<uint32_t> days = args.number("days", 7);
  if (!days.ok()) return driver::fail(days.error().message);
  Result<Database> database = driver::open_ledger(args, driver::WithoutData::kDefaultLedger);
  if (!database.ok()) return driver::fail(database.error().message);
  Result<std::vector<DailyUsage>> series = daily_usage(*database, *days);
  if (!series.ok()) return driver::fail(series.error().message);
  std::string out = "[";
  for (size_t i = 0; i < series->size(); ++i) {
    if (i > 0) out += ',';
    serialize_daily_usage((*series)[i], out);
  }
  out += ']';
  driver::print_line(out);
  return 0;
}

int receipts(int argc, char** argv) {
  driver::Args args = driver::parse_args(argc, argv);
  ReceiptQuery query;
  if (std::optional<std::string> text = args.get("query")) {
    // Read as the page's argument arrives: already parsed, a repeated key keeps its last value.
    json::ParseOptions options;
    options.keep_last_duplicate = true;
    json::ParseResult parsed = json::parse(*text, options);
    if (!parsed.ok()) return driver::fail(parsed.error.message);
    Result<ReceiptQuery> read = receipt_query_from_value(*parsed.value);
    if (!read.ok()) return driver::fail(read.error().message);
    query = std::move(read).value();
  }
  Result<Database> database = driver::open_ledger(args, driver::WithoutData::kDefaultLedger);
  if (!database.ok()) return driver::fail(database.error().message);
  Result<ReceiptPage> page = query_receipt_page(*database, query);
  return driver::answer(page, serialize_receipt_page);
}

}  // namespace
}  // namespace zorvane::db

ZORVANE_DRIVER_COMMAND("summary", "[--data DIR]", zorvane::db::summary);
ZORVANE_DRIVER_COMMAND("daily", "[--data DIR] [--days N]", zorvane::db::daily);
ZORVANE_DRIVER_COMMAND("receipts", "[--data DIR] [--query JSON]", zorvane::db::receipts);
