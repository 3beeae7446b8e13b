// The project and date conditions of the receipt list's filter, tested in the program on each
// entry of the filter index's walk instead of through an SQL call per row each, with the
// answers the conditions give in SQL: the project as `project_name LIKE '%' || project || '%'`
// with the ledger's like(), the dates as `date(completed_at) >= date(from)` and `<= date(to)`,
// date() read once for the bounds and per row by its fast form where that applies, by the
// built-in otherwise. Private to the ledger store. One owning thread.
#ifndef ZORVANE_DB_RECEIPT_ROW_FILTER_INTERNAL_H_
#define ZORVANE_DB_RECEIPT_ROW_FILTER_INTERNAL_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/date_function_internal.h"
#include "db/like_function_internal.h"
#include "db/receipt_page.h"

struct sqlite3_value;

namespace zorvane::db::internal {

class ReceiptRowFilter {
 public:
  // `like_limit`: the connection's limit on a LIKE pattern's length; a longer pattern is left
  // to SQL, which answers its error.
  ReceiptRowFilter(const ReceiptQuery& query, int like_limit);

  // Which conditions it tests; the others stay in the statement.
  bool tests_project() const { return project_.has_value(); }
  bool tests_dates() const { return tests_dates_; }

  enum Verdict { kKeep, kDrop, kRefused };  // kRefused: the built-in date() failed
  Verdict test(sqlite3_value* project_name, std::string_view completed_at);

 private:
  struct Bound {
    bool set = false;
    std::optional<std::string> text;  // date(filter); none when it is NULL
    int64_t day = 0;                  // its day number, when text
  };
  bool read_bound(const std::optional<std::string>& filter, Bound& out);

  std::optional<LikePattern> project_;
  bool tests_dates_ = false;
  Bound from_, to_;
  std::unique_ptr<OffsetCache> offsets_;
  BuiltinDate builtin_;
};

}  // namespace zorvane::db::internal

#endif  // ZORVANE_DB_RECEIPT_ROW_FILTER_INTERNAL_H_
