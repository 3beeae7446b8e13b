#include "db/receipt_row_filter_internal.h"

namespace zorvane::db::internal {

ReceiptRowFilter::ReceiptRowFilter(const ReceiptQuery& query) {
  if (query.date_from.value_or("").empty() && query.date_to.value_or("").empty()) return;
  offsets_ = std::make_unique<OffsetCache>();
  tests_dates_ = read_bound(query.date_from, from_) && read_bound(query.date_to, to_);
}

bool ReceiptRowFilter::read_bound(const std::optional<std::string>& filter, Bound& out) {
  if (filter.value_or("").empty()) return true;
  out.set = true;
  Result<std::optional<std::string>> date = builtin_.answer(*filter, /*localtime=*/false);
  if (!date.ok()) return false;
  out.text = std::move(*date);
  if (!out.text) return true;  // no row's date compares with NULL
  std::optional<int64_t> day = day_of_date_text(*out.text);
  if (!day) return false;
  out.day = *day;
  return true;
}

ReceiptRowFilter::Verdict ReceiptRowFilter::test(std::string_view completed_at) {
  if (!tests_dates_) return kKeep;
  if ((from_.set && !from_.text) || (to_.set && !to_.text)) return kDrop;
  // The fast form answers years 0000 to 9999, whose day numbers order as their texts do and
  // after every text of a year below 0; the built-in's texts are compared as texts.
  FastDay fast;
  if (date_function_enabled()) fast = fast_day(completed_at, /*localtime=*/false, *offsets_);
  if (fast.kind == FastDate::kNull) return kDrop;
  if (fast.kind == FastDate::kDate) {
    if (from_.set && fast.day < from_.day) return kDrop;
    if (to_.set && fast.day > to_.day) return kDrop;
    return kKeep;
  }
  Result<std::optional<std::string>> date = builtin_.answer(completed_at, /*localtime=*/false);
  if (!date.ok()) return kRefused;
  if (!*date) return kDrop;
  if (from_.set && **date < *from_.text) return kDrop;
  if (to_.set && **date > *to_.text) return kDrop;
  return kKeep;
}

}  // namespace zorvane::db::internal
