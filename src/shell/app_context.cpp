#include "shell/app_context.h"

#include <pthread.h>

#include <exception>
#include <optional>

#include "shell/icon.h"

namespace zorvane::shell {

Result<SemanticVersion> parse_plain_version(std::string_view text) {
  uint64_t parts[3] = {0, 0, 0};
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (parts[i] > (UINT64_MAX - 9) / 10) return make_error("version number too large");
      parts[i] = parts[i] * 10 + static_cast<uint64_t>(text[pos] - '0');
      ++pos;
    }
    if (pos == start || (pos - start > 1 && text[start] == '0')) {
      return make_error("invalid version text: " + std::string(text));
    }
    if (i < 2) {
      if (pos >= text.size() || text[pos] != '.') {
        return make_error("invalid version text: " + std::string(text));
      }
      ++pos;
    }
  }
  if (pos != text.size()) return make_error("invalid version text: " + std::string(text));
  return SemanticVersion{parts[0], parts[1], parts[2]};
}

Result<AppContext> build_app_context(const AssetTable& assets) {
  AppContext ctx;
  ctx.product_name = std::string(kProductName);
  ctx.version = std::string(kVersion);
  ctx.identifier = std::string(kIdentifier);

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

  ctx.content_security_policy = std::string(kContentSecurityPolicy);
  ctx.dev_server_url = std::string(kDevServerUrl);
  ctx.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                      "icons/icon.ico"};

  ZV_ASSIGN_OR_RETURN(SemanticVersion version, parse_plain_version(kVersion));
  ctx.package = {ctx.product_name, version, "Zorvane",
                 "A desktop ledger of the tokens and equivalent cost of Codex CLI work", "zorvane"};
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
