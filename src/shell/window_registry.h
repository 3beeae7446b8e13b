// The windows of a desktop by label: the one map both desktops keep, with the label rules
// (a window needs a label; a label is taken until its window is gone). Thread-safe.
#ifndef ZORVANE_SHELL_WINDOW_REGISTRY_H_
#define ZORVANE_SHELL_WINDOW_REGISTRY_H_

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/desktop.h"
#include "util/result.h"

namespace zorvane::shell {

class WindowRegistry {
 public:
  // The window labelled `label`, or null.
  std::shared_ptr<Window> find(std::string_view label) const;
  std::vector<std::string> labels() const;
  // A copy of the live windows, so callers may act on them without holding the registry.
  std::vector<std::shared_ptr<Window>> windows() const;

  // Whether a new window may take `label`: fails for an empty label or one that is taken.
  Status check_free(std::string_view label) const;
  // Adds `window` under its label; fails as check_free() does.
  Status add(std::shared_ptr<Window> window);
  void remove(std::string_view label);
  void clear();

 private:
  Status check_free_locked(std::string_view label) const;  // REQUIRES: mu_ held

  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;  // guarded by mu_
};

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_WINDOW_REGISTRY_H_
