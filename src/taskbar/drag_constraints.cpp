/*
 * Keeps one process-wide map from native window handle to drag constraint. Lookups copy an entry
 * out under a shared lock, while inserts and removals take the lock exclusively.
 */
#include "taskbar/drag_constraints.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace zorvane::taskbar {

namespace {

struct ConstraintMap {
  std::shared_mutex mu;
  std::unordered_map<uint64_t, DragConstraint> entries;  // guarded by mu
};

ConstraintMap& constraint_map() {
  // Allocated on first use and never deleted, so no exit-time destructor runs and calls made late
  // in teardown still find a live map.
  static ConstraintMap* map = new ConstraintMap();  // lives to the end of the process
  return *map;
}

}  // namespace

std::optional<DragConstraint> lookup_drag_constraint(uint64_t window) {
  ConstraintMap& map = constraint_map();
  std::shared_lock lock(map.mu);
  auto it = map.entries.find(window);
  if (it == map.entries.end()) return std::nullopt;
  return it->second;
}

void set_drag_constraint(uint64_t window, const DragConstraint& constraint) {
  ConstraintMap& map = constraint_map();
  std::unique_lock lock(map.mu);
  map.entries[window] = constraint;
}

void remove_drag_constraint(uint64_t window) {
  ConstraintMap& map = constraint_map();
  std::unique_lock lock(map.mu);
  map.entries.erase(window);
}

}  // namespace zorvane::taskbar
