// The date conditions of the receipt list's filter, tested in the program on each entry of the
// filter index's walk instead of through two SQL calls of date() per row, with the answers the
// conditions give in SQL, `date(completed_at) >= date(from)` and `<= date(to)`: the bounds read
// once by the built-in date(), each row's date by its fast form where that applies and by the
// built-in otherwise. Private to the ledger store. One owning thread.
#ifndef ZORVANE_DB_RECEIPT_ROW_FILTER_INTERNAL_H_
#define ZORVANE_DB_RECEIPT_ROW_FILTER_INTERNAL_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/date_function_internal.h"
#include "db/receipt_page.h"

namespace zorvane::db::internal {

class ReceiptRowFilter {
 public:
  explicit ReceiptRowFilter(const ReceiptQuery& query);

  // Whether it tests the dates; when not (no date filter, or a bound it cannot read), they stay
  // in the statement.
  bool tests_dates() const { return tests_dates_; }

  enum Verdict { kKeep, kDrop, kRefused };  // kRefused: the built-in date() failed
  Verdict test(std::string_view completed_at);

 private:
  struct Bound {
    bool set = false;
    std::optional<std::string> text;  // date(filter); none when it is NULL
    int64_t day = 0;                  // its day number, when text
  };
  bool read_bound(const std::optional<std::string>& filter, Bound& out);

  bool tests_dates_ = false;
  Bound from_, to_;
  std::unique_ptr<OffsetCache> offsets_;
  BuiltinDate builtin_;
};

}  // namespace zorvane::db::internal

#endif  // ZORVANE_DB_RECEIPT_ROW_FILTER_INTERNAL_H_
