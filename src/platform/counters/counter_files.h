// The counter files a sampler reads every second, kept open between reads. A /proc or /sys file
// gives its current content on every read from offset 0, so one pread(2) replaces the open,
// the reads and the close of each pass. Any other file (a copied tree in a test, say) is opened
// afresh every time: a file replaced on disk must be read anew.
//
// Thread-compatible: one owner (the sampler thread).
#ifndef ZORVANE_PLATFORM_COUNTERS_COUNTER_FILES_H_
#define ZORVANE_PLATFORM_COUNTERS_COUNTER_FILES_H_

#include <filesystem>
#include <string>
#include <unordered_map>

#include "util/file_io.h"
#include "util/result.h"

namespace zorvane::platform::counters {

class CounterFiles {
 public:
  CounterFiles() = default;
  CounterFiles(const CounterFiles&) = delete;
  CounterFiles& operator=(const CounterFiles&) = delete;
  CounterFiles(CounterFiles&&) = default;
  CounterFiles& operator=(CounterFiles&&) = default;

  // The whole file as it stands now. A kept descriptor whose read fails (its device or
  // interface went away) is closed and the path opened again, so a new file under the old name
  // is read. Error: the system's text; `error_number` (may be null) gets errno.
  Result<std::string> read(const std::filesystem::path& path, int* error_number = nullptr);

  // Closes the files not read since the last call: an interface that left the table leaves
  // no descriptor behind.
  void close_unread();

 private:
  struct Kept {
    UniqueFd fd;
    bool read_since_sweep = true;
  };
  std::unordered_map<std::string, Kept> open_;
};

}  // namespace zorvane::platform::counters

#endif  // ZORVANE_PLATFORM_COUNTERS_COUNTER_FILES_H_
