// The application context, built once per process before the event loop starts: identity,
// the configured window `main`, the windows whose pages may call the framework operations, the
// default window icon and the embedded page files. The application fills it in; the desktop
// only reads it. Immutable once built; thread-safe to read.
#ifndef ZORVANE_SHELL_APP_CONTEXT_H_
#define ZORVANE_SHELL_APP_CONTEXT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/assets.h"
#include "shell/desktop.h"
#include "util/result.h"

namespace zorvane::shell {

inline constexpr int kDefaultIconSize = 32;

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string program_name;   // the executable's name; the windows' class on the desktop
  WindowOptions main_window;  // built when the event loop is ready
  std::vector<std::string> permitted_windows;  // labels; see check_permission()
  std::vector<uint8_t> default_icon;           // kDefaultIconSize square, RGBA
  const AssetTable* assets = nullptr;          // borrowed; the generated tables are static
};

// Runs `build` on a thread of its own with an 8 MiB stack and waits for it. Fails with
// "unable to create thread with 8MiB stack" when the thread cannot be made, or with the
// builder's error.
Result<AppContext> run_context_creation(const std::function<Result<AppContext>()>& build);

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_APP_CONTEXT_H_
