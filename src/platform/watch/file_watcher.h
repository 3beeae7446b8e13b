// The file-change notifier on Linux: inotify, watching folders recursively, including folders
// created after the watch began (their files already present are reported as created, so a
// file written right after its folder appeared is not missed).
//
// A reader thread of its own turns inotify records into items of an unbounded queue; the
// consumer takes them with next(), or all that wait with take_waiting(). As inotify itself does for
// unread records, an event equal to the last one still waiting in the queue is merged into it.
// Errors (a queue overflow in the kernel, a folder that cannot be watched) arrive as items too, and
// watching goes on. A folder that is there but cannot be watched (it cannot be read, no watch is
// left) is reported once and tried again on every change and every few seconds, until it is watched
// (its files are then reported as created: they may have been written meanwhile) or is gone.
// Thread-safe: watch_recursive and next may be called from any thread; one consumer.
#ifndef ZORVANE_PLATFORM_WATCH_FILE_WATCHER_H_
#define ZORVANE_PLATFORM_WATCH_FILE_WATCHER_H_

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace zorvane::platform {

struct WatchEvent {
  enum class Kind { kCreate, kModify, kRemove, kRename, kOther };
  Kind kind = Kind::kOther;
  std::vector<std::filesystem::path> paths;

  bool operator==(const WatchEvent&) const = default;
};

// One queue item: an event, or a notifier error's text.
struct WatchItem {
  std::optional<WatchEvent> event;
  std::optional<std::string> error;
  // With an error: the folder that could not be watched, when it is about one (the error is
  // then the system's text alone).
  std::optional<std::filesystem::path> folder;
};

class FileWatcher {
 public:
  // Starts the notifier and its reader thread; the system's error text when it cannot.
  static Result<std::unique_ptr<FileWatcher>> create();
  // Stops the reader thread; a consumer blocked in next() gets nothing.
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Watches `root` (links followed) and every folder below it (links not followed). Fails (the
  // system's text) only when `root` is missing or no folder; a root that cannot be watched yet
  // is reported and tried again as any folder of the tree is.
  Status watch_recursive(const std::filesystem::path& root);

  // The next item, waiting at most `timeout`; none when the wait timed out or the notifier
  // has stopped (then closed() is true).
  std::optional<WatchItem> next(std::chrono::milliseconds timeout);
  // Waits without limit; none only once the notifier has stopped.
  std::optional<WatchItem> next();
  // Every item waiting now, in order, without waiting for more (none waiting: empty).
  std::vector<WatchItem> take_waiting();
  bool closed() const;

  struct Impl;

 private:
  explicit FileWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::platform

#endif  // ZORVANE_PLATFORM_WATCH_FILE_WATCHER_H_
