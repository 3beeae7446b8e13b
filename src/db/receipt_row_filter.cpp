#include "db/receipt_row_filter_internal.h"

#include <sqlite3.h>

namespace zorvane::db::internal {

ReceiptRowFilter::ReceiptRowFilter(const ReceiptQuery& query, int like_limit) {
  const std::string project = query.project.value_or("");
  if (!project.empty() && project.size() + 2 <= static_cast<size_t>(like_limit)) {
    project_.emplace("%" + project + "%");
  }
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

ReceiptRowFilter::Verdict ReceiptRowFilter::test(sqlite3_value* project_name,
                                                 std::string_view completed_at) {
  if (project_) {
    if (sqlite3_value_type(project_name) == SQLITE_NULL) return kDrop;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(project_name));
    std::string_view name;
    if (text != nullptr) name = {text, static_cast<size_t>(sqlite3_value_bytes(project_name))};
    if (!project_->matches(name)) return kDrop;
  }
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
