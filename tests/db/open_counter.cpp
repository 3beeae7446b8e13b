#include "db/open_counter.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace zorvane::db::testing {
namespace {

sqlite3_vfs* base = nullptr;
sqlite3_vfs counting;
std::atomic<uint64_t> opens{0};

int counting_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                  int* out_flags) {
  if ((flags & SQLITE_OPEN_MAIN_DB) != 0) opens.fetch_add(1, std::memory_order_relaxed);
  return base->xOpen(base, name, file, flags, out_flags);
}

}  // namespace

bool count_database_opens() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    if (sqlite3_initialize() != SQLITE_OK) return;
    base = sqlite3_vfs_find(nullptr);
    if (base == nullptr) return;
    // The base's own methods serve every call but the open; the files it opens are its own.
    counting = *base;
    counting.zName = "zorvane-counting";
    counting.xOpen = counting_open;
    installed = sqlite3_vfs_register(&counting, /*makeDflt=*/1) == SQLITE_OK;
  });
  return installed;
}

uint64_t database_opens() { return opens.load(std::memory_order_relaxed); }

}  // namespace zorvane::db::testing
