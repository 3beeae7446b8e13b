/*
 * Measures the disks' idle share. add_counter fixes a sorted list of physical disks from
 * {sys}/block. Each collect turns one pass over {proc}/diskstats into one busy-millisecond slot
 * per chosen disk and shifts the last collection into previous_. idle_percent compares the two
 * collections. The disk list and every busy_ms vector share one index order, so a collection is
 * kept only when every chosen disk was found.
 */
#include "platform/counters/disk_query.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "platform/counters/counter_file_internal.h"

namespace zorvane::platform::counters {

bool is_physical_disk(const Roots& roots, const std::string& name) {
  // These prefixes are rejected before the filesystem is asked; a device entry that cannot be
  // checked counts as absent.
  for (const char* virtual_prefix : {"loop", "ram", "zram", "dm-", "md"}) {
    if (name.starts_with(virtual_prefix)) return false;
  }
  std::error_code ec;
  return std::filesystem::exists(roots.sys / "block" / name / "device", ec);
}

int DiskQuery::open() {
  DIR* dir = opendir((roots_.sys / "block").c_str());
  if (dir == nullptr) return errno;
  closedir(dir);
  return 0;
}

int DiskQuery::add_counter() {
  DIR* dir = opendir((roots_.sys / "block").c_str());
  if (dir == nullptr) return errno;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (is_physical_disk(roots_, name)) names.push_back(std::move(name));
  }
  closedir(dir);
  if (names.empty()) return ENODEV;
  // Sorting keeps the chosen disks, and so the busy_ms slots, in one order whatever order readdir
  // gives.
  std::sort(names.begin(), names.end());
  disks_ = std::move(names);
  // Dropping both collections keeps a pair from spanning two disk lists, so two more collections
  // are needed for a value.
  previous_.reset();
  current_.reset();
  return 0;
}

int DiskQuery::collect(Instant now) {
  int error_number = 0;
  Result<std::string> text = read_counter_file(roots_.proc / "diskstats", &error_number, &files_);
  // A failed read that set no errno is reported as EIO.
  if (!text.ok()) return error_number != 0 ? error_number : EIO;
  Collection collection{now, std::vector<uint64_t>(disks_.size(), 0)};
  std::vector<bool> seen(disks_.size(), false);
  std::string_view rest = *text;
  std::string_view line;
  while (next_line(rest, line)) {
    std::string_view major = next_word(line);
    std::string_view minor = next_word(line);
    std::string_view name = next_word(line);
    if (major.empty() || minor.empty() || name.empty()) continue;
    auto it = std::find(disks_.begin(), disks_.end(), name);
    if (it == disks_.end()) continue;
    // After the name: reads, merged, sectors, ms reading, writes, merged, sectors, ms
    // writing, in flight, then the milliseconds spent doing I/O.
    std::string_view word;
    // The tenth word after the name holds the I/O milliseconds. In "8 0 sda 100 0 800 50 20 0 160
    // 30 0 250" it is 250.
    for (int i = 0; i < 10; ++i) {
      word = next_word(line);
      if (word.empty()) return EINVAL;
    }
    std::optional<uint64_t> busy = parse_u64(word);
    if (!busy) return EINVAL;
    size_t at = static_cast<size_t>(it - disks_.begin());
    collection.busy_ms[at] = *busy;
    seen[at] = true;
  }
  // A chosen disk with no line leaves both earlier collections as they were.
  if (std::find(seen.begin(), seen.end(), false) != seen.end()) return ENODEV;
  previous_ = std::move(current_);
  current_ = std::move(collection);
  return 0;
}

int DiskQuery::idle_percent(double* value) const {
  if (!previous_ || !current_) return EAGAIN;
  auto interval = std::chrono::duration<double, std::milli>(current_->at - previous_->at).count();
  double busy_ms = 0;
  for (size_t i = 0; i < disks_.size(); ++i) {
    if (current_->busy_ms[i] < previous_->busy_ms[i]) {
      *value = std::numeric_limits<double>::quiet_NaN();
      return 0;
    }
    busy_ms += static_cast<double>(current_->busy_ms[i] - previous_->busy_ms[i]);
  }
  if (!(interval > 0)) {
    *value = std::numeric_limits<double>::quiet_NaN();
    return 0;
  }
  *value = 100.0 - busy_ms / (interval * static_cast<double>(disks_.size())) * 100.0;
  return 0;
}

}  // namespace zorvane::platform::counters
