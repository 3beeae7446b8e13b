// What a page window needs of the desktop that owns it, and the hop onto the UI thread.
// Internal to the GTK shell. The calls are thread-safe unless marked "UI thread".
#ifndef ZORVANE_SHELL_GTK_DESKTOP_CORE_INTERNAL_H_
#define ZORVANE_SHELL_GTK_DESKTOP_CORE_INTERNAL_H_

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "shell/event_hub.h"
#include "shell/reply.h"
#include "util/result.h"

namespace zorvane::shell::gtk {

class PageWindow;

class DesktopCore {
 public:
  virtual ~DesktopCore() = default;
  virtual bool is_ui_thread() const = 0;
  // The event loop runs (from the first instance's start until it ends).
  virtual bool running() const = 0;
  // The event loop has ended; UI work can no longer be waited for.
  virtual bool stopped() const = 0;
  virtual void post_ui(std::function<void()> task) = 0;
  virtual EventHub& events() = 0;
  // UI thread: the window is gone.
  virtual void forget(const std::string& label) = 0;
  // UI thread: hands one page message of `window` to the bridge.
  virtual void deliver_page_message(PageWindow& window, const std::string& page_uri,
                                    std::string message, ReplyPtr reply) = 0;
  virtual WebKitWebContext* page_context() = 0;
  // UI thread: a live view whose web process new views share, or null for a process of their own.
  virtual WebKitWebView* related_view() = 0;
  virtual bool developer_tools() const = 0;
  virtual bool gpu_compositing() const = 0;
};

// Runs `fn` on the UI thread and waits for its result; at once when already there.
template <typename T>
Result<T> on_ui_thread(DesktopCore& core, const std::function<Result<T>()>& fn) {
  if (core.is_ui_thread()) return fn();
  if (!core.running()) return make_error("the desktop is not running");
  auto promise = std::make_shared<std::promise<Result<T>>>();
  std::future<Result<T>> future = promise->get_future();
  core.post_ui([promise, fn] { promise->set_value(fn()); });
  while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    if (core.stopped()) return make_error("the desktop is not running");
  }
  return future.get();
}

inline Status on_ui_thread_status(DesktopCore& core, const std::function<Status()>& fn) {
  Result<bool> r = on_ui_thread<bool>(core, [&]() -> Result<bool> {
    Status s = fn();
    if (!s.ok()) return s.error();
    return true;
  });
  if (!r.ok()) return r.error();
  return {};
}

}  // namespace zorvane::shell::gtk

#endif  // ZORVANE_SHELL_GTK_DESKTOP_CORE_INTERNAL_H_
