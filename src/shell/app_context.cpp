#include "shell/app_context.h"

#include <pthread.h>

#include <exception>
#include <optional>

#include "shell/icon.h"
#include "util/product_info.h"

namespace zorvane::shell {

Result<AppContext> build_app_context(const AssetTable& assets) {
  AppContext ctx;
  ctx.product_name = std::string(product::kName);
  ctx.version = std::string(product::kVersion);
  ctx.identifier = std::string(product::kIdentifier);

  WindowOptions& main = ctx.main_window;
  main.label = std::string(kMainWindowLabel);
  main.url = "index.html";
  main.title = ctx.product_name;
  main.width = 250;
  main.height = 270;
  main.min_width = 250;
  main.min_height = 270;
  main.center = true;
  main.resizable = false;
  main.maximizable = false;
  main.minimizable = false;
  main.transparent = true;
  main.decorations = false;
  main.shadow = false;
  main.always_on_top = true;
  main.skip_taskbar = true;

  ctx.default_icon = default_window_icon();
  ctx.assets = &assets;
  return ctx;
}

namespace {

struct ContextJob {
  const AssetTable* assets;
  std::optional<Result<AppContext>> result;
};

void* context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->result.emplace(build_app_context(*job->assets));
  } catch (const std::exception& e) {
    job->result.emplace(make_error(std::string("building the context failed: ") + e.what()));
  }
  return nullptr;
}

}  // namespace

Result<AppContext> run_context_creation(const AssetTable& assets) {
  constexpr size_t kStack = 8 * 1024 * 1024;  // 0x800000
  static_assert(kStack == 0x800000);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return make_error("unable to create thread with 8MiB stack");
  ContextJob job{&assets, std::nullopt};
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attr, kStack) == 0 &&
                       pthread_create(&thread, &attr, context_thread, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return make_error("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace zorvane::shell
