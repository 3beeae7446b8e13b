#include "platform/watch/file_watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "util/os_error.h"

namespace zorvane::platform {
namespace {

constexpr uint32_t kMask = IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

struct FolderEntry {
  std::string name;
  bool is_folder = false;
  bool is_file = false;
};

std::vector<FolderEntry> list_folder(const std::filesystem::path& dir) {
  std::vector<FolderEntry> entries;
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return entries;
  while (const dirent* entry = ::readdir(handle)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    FolderEntry out{entry->d_name};
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::lstat((dir / out.name).c_str(), &st) == 0) {
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
    }
    out.is_folder = type == DT_DIR;
    out.is_file = type == DT_REG;
    entries.push_back(std::move(out));
  }
  ::closedir(handle);
  return entries;
}

WatchEvent::Kind kind_of(uint32_t mask) {
  if (mask & IN_CREATE) return WatchEvent::Kind::kCreate;
  if (mask & IN_MODIFY) return WatchEvent::Kind::kModify;
  if (mask & IN_DELETE) return WatchEvent::Kind::kRemove;
  if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) return WatchEvent::Kind::kRename;
  return WatchEvent::Kind::kOther;
}

}  // namespace

struct FileWatcher::Impl {
  int inotify_fd = -1;
  int wake_fd = -1;
  std::thread reader;

  std::mutex mu;
  std::condition_variable changed;
  std::deque<WatchItem> queue;  // guarded by mu
  bool closed = false;          // guarded by mu

  std::mutex folders_mu;
  std::unordered_map<int, std::filesystem::path> folders;  // guarded by folders_mu

  ~Impl() {
    if (inotify_fd >= 0) ::close(inotify_fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }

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

  void push_error(std::string text) { push(WatchItem{std::nullopt, std::move(text)}); }

  // Watches `dir` and the folders below it. With `report_files`, the regular files already in
  // them are reported as created (they may have been written before the watch existed).
  Status add_tree(const std::filesystem::path& dir, bool follow_link, bool report_files) {
    const uint32_t flags = kMask | IN_ONLYDIR | (follow_link ? 0 : IN_DONT_FOLLOW);
    const int wd = ::inotify_add_watch(inotify_fd, dir.c_str(), flags);
    if (wd < 0) return make_error(last_os_error_text());
    {
      std::lock_guard<std::mutex> lock(folders_mu);
      folders[wd] = dir;
    }
    for (const FolderEntry& entry : list_folder(dir)) {
      const std::filesystem::path path = dir / entry.name;
      if (entry.is_folder) {
        Status sub = add_tree(path, false, report_files);
        if (!sub.ok() && sub.error().message.find("(os error 2)") == std::string::npos) {
          push_error(path.string() + ": " + sub.error().message);
        }
      } else if (entry.is_file && report_files) {
        push(WatchItem{WatchEvent{WatchEvent::Kind::kCreate, {path}}, std::nullopt});
      }
    }
    return Status();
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
    push(WatchItem{WatchEvent{kind_of(record.mask), {path}}, std::nullopt});
    if ((record.mask & IN_ISDIR) && (record.mask & (IN_CREATE | IN_MOVED_TO))) {
      Status added = add_tree(path, false, true);
      if (!added.ok() && added.error().message.find("(os error 2)") == std::string::npos) {
        push_error(path.string() + ": " + added.error().message);
      }
    }
  }

  void run() {
    alignas(inotify_event) char buffer[64 * 1024];
    pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    while (true) {
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        push_error(last_os_error_text());
        break;
      }
      if (fds[1].revents != 0) break;
      const ssize_t n = ::read(inotify_fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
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
  impl->inotify_fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (impl->inotify_fd < 0) return make_error(last_os_error_text());
  impl->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake_fd < 0) return make_error(last_os_error_text());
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
  [[maybe_unused]] ssize_t written = ::write(impl_->wake_fd, &one, sizeof one);
  if (impl_->reader.joinable()) impl_->reader.join();
}

Status FileWatcher::watch_recursive(const std::filesystem::path& root) {
  return impl_->add_tree(root, true, false);
}

std::optional<WatchItem> FileWatcher::next(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(impl_->mu);
  impl_->changed.wait_for(lock, timeout, [&] { return !impl_->queue.empty() || impl_->closed; });
  if (impl_->queue.empty()) return std::nullopt;
  WatchItem item = std::move(impl_->queue.front());
  impl_->queue.pop_front();
  return item;
}

std::optional<WatchItem> FileWatcher::next() {
  std::unique_lock<std::mutex> lock(impl_->mu);
  impl_->changed.wait(lock, [&] { return !impl_->queue.empty() || impl_->closed; });
  if (impl_->queue.empty()) return std::nullopt;
  WatchItem item = std::move(impl_->queue.front());
  impl_->queue.pop_front();
  return item;
}

bool FileWatcher::closed() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->closed && impl_->queue.empty();
}

}  // namespace zorvane::platform
