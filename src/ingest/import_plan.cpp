#include "ingest/import_plan_internal.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <utility>

#include "db/ledger_store.h"
#include "util/text.h"

namespace zorvane::ingest {
namespace {

bool older_than_range(const db::FileProgress* stored, uint64_t size, int64_t modified_at,
                      rfc3339::Nanos cutoff) {
  if (stored != nullptr && stored->offset >= size && stored->file_size == size &&
      stored->max_event_at) {
    if (std::optional<rfc3339::Timestamp> newest = rfc3339::parse(*stored->max_event_at)) {
      return newest->utc < cutoff;
    }
  }
  return rfc3339::Nanos(std::chrono::seconds(modified_at)) < cutoff;
}

}  // namespace

Result<ImportPlan> plan_import(const db::Database& database, SessionLogListing listing,
                               std::optional<rfc3339::Nanos> cutoff) {
  ImportPlan plan;
  plan.unreadable = std::move(listing.unreadable_folders);
  const std::vector<std::string>& files = listing.files;
  // What is kept per log while planning stays small: years of logs are planned at once.
  std::vector<FileStat> stats(files.size());
  std::vector<uint32_t> order;  // the readable logs
  order.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    Result<FileStat> stat = stat_log_file(files[i]);
    if (!stat.ok()) {
      plan.unreadable.push_back(std::move(stat).error().message);
      continue;
    }
    stats[i] = *stat;
    order.push_back(static_cast<uint32_t>(i));
  }

  // Rows are keyed by the text a path was stored under (the store replaces bytes that are not
  // UTF-8 by U+FFFD). They are read in the byte order of those texts and matched with the
  // logs sorted the same way, so no row is held beyond the one being matched.
  std::unordered_map<uint32_t, std::string> odd_keys;
  for (uint32_t i : order) {
    if (!text::is_valid_utf8(files[i])) odd_keys.emplace(i, db::stored_path_text(files[i]));
  }
  const auto key_of = [&](uint32_t i) -> const std::string& {
    if (odd_keys.empty()) return files[i];
    auto it = odd_keys.find(i);
    return it == odd_keys.end() ? files[i] : it->second;
  };
  const auto before = [&](uint32_t a, uint32_t b) { return key_of(a) < key_of(b); };
  // A walk of the Codex CLI's own folders (year, month, day, then names of one length) lists
  // them in that order already.
  if (!std::is_sorted(order.begin(), order.end(), before)) {
    std::stable_sort(order.begin(), order.end(), before);
  }
  ZV_ASSIGN_OR_RETURN(db::ProgressInPathOrder rows, db::ProgressInPathOrder::open(database));
  std::vector<std::pair<uint32_t, std::optional<db::FileProgress>>> pending;
  const std::string* previous = nullptr;
  const db::FileProgress* stored = nullptr;
  for (uint32_t i : order) {
    // A path listed twice (no walk does that) shares the row of its first listing.
    if (previous == nullptr || key_of(i) != *previous) {
      ZV_ASSIGN_OR_RETURN(stored, rows.find(key_of(i)));
    }
    previous = &key_of(i);
    const FileStat& stat = stats[i];
    if (cutoff && older_than_range(stored, stat.size, stat.modified_at, *cutoff)) {
      ++plan.skipped;
      continue;
    }
    if (unread_from(stored, stat.size, stat.modified_at) == stat.size &&
        !may_be_rewritten(stored, stat)) {
      continue;
    }
    pending.emplace_back(i, stored != nullptr ? std::optional(*stored) : std::nullopt);
  }

  std::sort(pending.begin(), pending.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [i, row] : pending) {
    const FileStat& stat = stats[i];
    plan.total_bytes +=
        stat.size - resume_offset(row ? &*row : nullptr, stat.size, stat.modified_at);
    plan.pending.push_back(PendingLogFile{std::filesystem::path(files[i]), std::move(row),
                                          stat.size, stat.modified_at});
  }
  return plan;
}

}  // namespace zorvane::ingest
