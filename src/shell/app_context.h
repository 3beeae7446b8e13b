// The application context, built once per process before the event loop starts: identity,
// the configured window `main`, the default window icon and the embedded page files. Immutable
// once built; thread-safe to read.
#ifndef ZORVANE_SHELL_APP_CONTEXT_H_
#define ZORVANE_SHELL_APP_CONTEXT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "shell/assets.h"
#include "shell/desktop.h"
#include "util/result.h"

namespace zorvane::shell {

inline constexpr std::string_view kMainWindowLabel = "main";

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowOptions main_window;
  std::vector<uint8_t> default_icon;   // 32 x 32 RGBA
  const AssetTable* assets = nullptr;  // borrowed; the generated tables are static
};

// Builds the context. `assets` must outlive it.
Result<AppContext> build_app_context(const AssetTable& assets);
// Builds the context on a thread of its own with an 8 MiB stack and waits for it. Fails with
// "unable to create thread with 8MiB stack" when the thread cannot be made, or with the
// builder's error.
Result<AppContext> run_context_creation(const AssetTable& assets);

}  // namespace zorvane::shell

#endif  // ZORVANE_SHELL_APP_CONTEXT_H_
