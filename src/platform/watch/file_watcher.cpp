#include "platform/watch/file_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/watch/folder_listing.h"
#include "util/file_io.h"
#include "util/os_error.h"

namespace zorvane::platform {
namespace {

constexpr uint32_t kMask = IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// How often folders that could not be watched are tried again while no change comes.
constexpr std::chrono::seconds kRetryInterval{3};

// Whether a folder whose watch failed so may be watched later: a missing entry or one that is
// no folder is nothing to watch.
bool may_come_back(int error) { return error != ENOENT && error != ENOTDIR; }

WatchEvent::Kind kind_of(uint32_t mask) {
  if (mask & IN_CREATE) return WatchEvent::Kind::kCreate;
  if (mask & IN_MODIFY) return WatchEvent::Kind::kModify;
  if (mask & IN_DELETE) return WatchEvent::Kind::kRemove;
  if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) return WatchEvent::Kind::kRename;
  return WatchEvent::Kind::kOther;
}

}  // namespace

struct FileWatcher::Impl {
  UniqueFd inotify_fd;
  UniqueFd wake_fd;   // written once: the reader stops
  UniqueFd retry_fd;  // written when a folder is kept to be tried again
  std::thread reader;

  std::mutex mu;
  std::condition_variable changed;
  std::deque<WatchItem> queue;  // guarded by mu
  bool closed = false;          // guarded by mu

  std::mutex folders_mu;
  std::unordered_map<int, std::filesystem::path> folders;  // guarded by folders_mu
  // Folders that are there but could not be watched, each with whether a link to it is followed
  // (a root's is); each was reported once.
  std::map<std::filesystem::path, bool> unwatched;  // guarded by folders_mu

  void push(WatchItem item) {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (item.event && !queue.empty() && queue.back().event &&
          *queue.back().event == *item.event) {
        return;
      }
      queue.push_back(std::move(item));
    }
    changed.notify_all();
  }

  // REQUIRES: mu is held (both).
  bool ready() const { return !queue.empty() || closed; }
  std::optional<WatchItem> take() {
    if (queue.empty()) return std::nullopt;
    WatchItem item = std::move(queue.front());
    queue.pop_front();
    return item;
  }

  void push_error(std::string text) { push(WatchItem{std::nullopt, std::move(text), {}}); }

  // Watches `dir` and the folders below it. With `report_files`, the regular files already in
  // them are reported as created (they may have been written before the watch existed).
  // Answers 0, or the errno of watching `dir` itself.
  int add_tree(const std::filesystem::path& dir, bool follow_link, bool report_files) {
    const uint32_t flags = kMask | IN_ONLYDIR | (follow_link ? 0 : IN_DONT_FOLLOW);
    const int wd = ::inotify_add_watch(inotify_fd.get(), dir.c_str(), flags);
    if (wd < 0) return errno;
    {
      std::lock_guard<std::mutex> lock(folders_mu);
      folders[wd] = dir;
    }
    for (const FolderEntry& entry : list_folder(dir)) {
      const std::filesystem::path path = dir / entry.name;
      if (entry.kind == FolderEntry::Kind::kFolder) {
        add_found_tree(path, report_files);
      } else if (entry.kind == FolderEntry::Kind::kFile && report_files) {
        push(WatchItem{WatchEvent{WatchEvent::Kind::kCreate, {path}}, std::nullopt, {}});
      }
    }
    return 0;
  }

  // A folder met inside a watched tree: one that is already gone again (or no folder now) is
  // passed over; one that cannot be watched is kept to be tried again.
  void add_found_tree(const std::filesystem::path& dir, bool report_files) {
    const int error = add_tree(dir, false, report_files);
    if (error != 0 && may_come_back(error)) keep_unwatched(dir, false, error);
  }

  // Reports `dir` the first time it could not be watched, and keeps it to be tried again.
  void keep_unwatched(const std::filesystem::path& dir, bool follow_link, int error) {
    bool first;
    {
      std::lock_guard<std::mutex> lock(folders_mu);
      first = unwatched.emplace(dir, follow_link).second;
    }
    if (!first) return;
    push(WatchItem{std::nullopt, os_error_text(error), dir});
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(retry_fd.get(), &one, sizeof one);
  }

  bool has_unwatched() {
    std::lock_guard<std::mutex> lock(folders_mu);
    return !unwatched.empty();
  }

  // Tries again every folder that could not be watched: each is dropped once it is watched
  // (its files reported as created) or is gone.
  void retry_unwatched() {
    std::map<std::filesystem::path, bool> again;
    {
      std::lock_guard<std::mutex> lock(folders_mu);
      again = unwatched;
    }
    for (const auto& [dir, follow_link] : again) {
      const int error = add_tree(dir, follow_link, true);
      if (error != 0 && may_come_back(error)) continue;
      std::lock_guard<std::mutex> lock(folders_mu);
      unwatched.erase(dir);
    }
  }

  // The poll timeout until the next retry: none while every folder is watched.
  int retry_timeout(std::chrono::steady_clock::time_point next_retry) {
    if (!has_unwatched()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        next_retry - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(left.count(), 0));
  }

  void handle(const inotify_event& record) {
    if (record.mask & IN_Q_OVERFLOW) {
      push_error("inotify event queue overflowed; some file changes were not reported");
      return;
    }
    std::filesystem::path dir;
    {
      std::lock_guard<std::mutex> lock(folders_mu);
      auto it = folders.find(record.wd);
      if (it == folders.end()) return;
      if (record.mask & IN_IGNORED) {
        folders.erase(it);
        return;
      }
      dir = it->second;
    }
    if ((record.mask & kMask) == 0) return;
    const std::filesystem::path path = record.len > 0 ? dir / record.name : dir;
    push(WatchItem{WatchEvent{kind_of(record.mask), {path}}, std::nullopt, {}});
    if ((record.mask & IN_ISDIR) && (record.mask & (IN_CREATE | IN_MOVED_TO))) {
      add_found_tree(path, true);
    }
  }

  void run() {
    alignas(inotify_event) char buffer[64 * 1024];
    pollfd fds[3] = {
        {inotify_fd.get(), POLLIN, 0}, {wake_fd.get(), POLLIN, 0}, {retry_fd.get(), POLLIN, 0}};
    auto next_retry = std::chrono::steady_clock::now() + kRetryInterval;
    while (true) {
      const int ready = ::poll(fds, 3, retry_timeout(next_retry));
      if (ready < 0) {
        if (errno == EINTR) continue;
        push_error(last_os_error_text());
        break;
      }
      if (fds[1].revents != 0) break;
      if (fds[2].revents != 0) {
        uint64_t count;
        [[maybe_unused]] ssize_t got = ::read(retry_fd.get(), &count, sizeof count);
      }
      // Before the changes are handed on, so that a change made after a folder became readable
      // comes after what that folder holds.
      if (fds[0].revents != 0 || std::chrono::steady_clock::now() >= next_retry) {
        if (has_unwatched()) retry_unwatched();
        next_retry = std::chrono::steady_clock::now() + kRetryInterval;
      }
      if (fds[0].revents == 0) continue;
      const ssize_t n = read_some(inotify_fd.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EAGAIN) continue;
        push_error(last_os_error_text());
        break;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* record = reinterpret_cast<const inotify_event*>(buffer + at);
        handle(*record);
        at += static_cast<ssize_t>(sizeof(inotify_event) + record->len);
      }
    }
    {
      std::lock_guard<std::mutex> lock(mu);
      closed = true;
    }
    changed.notify_all();
  }
};

FileWatcher::FileWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<FileWatcher>> FileWatcher::create() {
  auto impl = std::make_unique<Impl>();
  impl->inotify_fd = UniqueFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!impl->inotify_fd.valid()) return make_error(last_os_error_text());
  impl->wake_fd = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!impl->wake_fd.valid()) return make_error(last_os_error_text());
  impl->retry_fd = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!impl->retry_fd.valid()) return make_error(last_os_error_text());
  Impl* raw = impl.get();
  try {
    impl->reader = std::thread([raw] { raw->run(); });
  } catch (const std::system_error& e) {
    return make_error(e.what());
  }
  return std::unique_ptr<FileWatcher>(new FileWatcher(std::move(impl)));
}

FileWatcher::~FileWatcher() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t written = ::write(impl_->wake_fd.get(), &one, sizeof one);
  if (impl_->reader.joinable()) impl_->reader.join();
}

Status FileWatcher::watch_recursive(const std::filesystem::path& root) {
  const int error = impl_->add_tree(root, true, false);
  if (error == 0) return Status();
  if (!may_come_back(error)) return os_error(error);
  impl_->keep_unwatched(root, true, error);
  return Status();
}

std::optional<WatchItem> FileWatcher::next(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(impl_->mu);
  impl_->changed.wait_for(lock, timeout, [&] { return impl_->ready(); });
  return impl_->take();
}

std::optional<WatchItem> FileWatcher::next() {
  std::unique_lock<std::mutex> lock(impl_->mu);
  impl_->changed.wait(lock, [&] { return impl_->ready(); });
  return impl_->take();
}

std::vector<WatchItem> FileWatcher::take_waiting() {
  std::vector<WatchItem> items;
  std::lock_guard<std::mutex> lock(impl_->mu);
  items.reserve(impl_->queue.size());
  std::move(impl_->queue.begin(), impl_->queue.end(), std::back_inserter(items));
  impl_->queue.clear();
  return items;
}

bool FileWatcher::closed() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->closed && impl_->queue.empty();
}

}  // namespace zorvane::platform
