#include "shell/gtk/gtk_desktop.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "shell/bridge.h"
#include "shell/call_pool.h"
#include "shell/event_hub.h"
#include "shell/gtk/bootstrap.h"
#include "shell/gtk/page_scheme.h"
#include "shell/gtk/page_window.h"
#include "shell/window_registry.h"
#include "util/json_write.h"
#include "util/paths.h"

namespace zorvane::shell::gtk {

struct GtkDesktop::Impl : DesktopCore {
  Impl(const AppContext& ctx, GtkDesktopOptions opts, Desktop& self)
      : context(ctx),
        options(opts),
        pool(opts.call_threads),
        bridge(self, hub, AppFacts{ctx.product_name, ctx.version, ctx.identifier},
               ctx.permitted_windows,
               [this](std::function<void()> task) { pool.post(std::move(task)); }) {}

  const AppContext& context;
  const GtkDesktopOptions options;
  EventHub hub;
  CallPool pool;  // before the bridge, which posts to it
  Bridge bridge;

  GtkApplication* app = nullptr;
  WebKitWebContext* web_context = nullptr;
  std::function<Status(GtkDesktop&)> on_ready;
  std::function<void()> on_second_start;  // UI thread only
  bool started = false;                   // UI thread only
  int exit_code = 0;                      // UI thread only

  WindowRegistry windows;  // every entry is a PageWindow

  // DesktopCore
  bool is_ui_thread() const override {
    return ui_thread_set.load() && std::this_thread::get_id() == ui_thread;
  }
  bool running() const override { return running_flag.load() && !stopped_flag.load(); }
  bool stopped() const override { return stopped_flag.load(); }
  void post_ui(std::function<void()> task) override;
  EventHub& events() override { return hub; }
  void forget(const std::string& label) override {
    hub.forget_window(label);
    windows.remove(label);
  }
  void deliver_page_message(PageWindow& window, const std::string& page_uri, std::string message,
                            ReplyPtr reply) override {
    bridge.handle(MessageSource{window.label(), page_uri}, message, std::move(reply));
  }
  WebKitWebContext* page_context() override { return web_context; }
  WebKitWebView* related_view() override;
  bool developer_tools() const override { return options.developer_tools; }
  bool gpu_compositing() const override { return options.gpu_compositing; }

  std::thread::id ui_thread;
  std::atomic<bool> ui_thread_set{false};
  std::atomic<bool> running_flag{false};
  std::atomic<bool> stopped_flag{false};
};

namespace {

struct UiTask {
  std::function<void()> fn;
};

gboolean run_ui_task(gpointer data) {
  static_cast<UiTask*>(data)->fn();
  return G_SOURCE_REMOVE;
}

void free_ui_task(gpointer data) { delete static_cast<UiTask*>(data); }

// The engine gives memory back only under pressure, which it measures by default against a
// share of the whole machine's memory (a third of up to 3 GB). Our pages are small and stay open
// for days: redrawing changing content (a receipt a second, the ledger open) grew their process
// by about 2 MB a minute, with no end in sight. Against this limit the engine releases what it
// must from half of it (225 MiB, checked every 30 s), and the process stays level while in use.
// What it could spare (caches) it starts releasing only at 45 %, above the pages' footprint at
// rest, so that a program at rest is not woken to drop and rebuild them. Reaching the limit
// never ends the process: no kill threshold is set.
constexpr unsigned kPageMemoryLimitMiB = 450;
constexpr double kPageMemorySpareShare = 0.45;
constexpr double kPageMemoryMustShare = 0.5;

// Left to itself the engine keeps its data (local storage, databases) and its caches in folders
// named after the program's file, ~/.local/share/zorvane and ~/.cache/zorvane, which say
// nothing of whose they are. They belong under the program's identifier: the data in a folder
// of its own beside the ledger, the caches in the program's cache folder, which an uninstall
// removes whole. Without a home to put them in, the pages keep nothing on disk (they store
// nothing there of their own).
WebKitWebsiteDataManager* new_data_manager(const std::string& identifier) {
  const std::optional<std::filesystem::path> data = paths::local_data_dir();
  const std::optional<std::filesystem::path> cache = paths::cache_dir();
  if (!data || !cache) return webkit_website_data_manager_new_ephemeral();
  const std::string data_folder = (*data / identifier / "webkit").string();
  const std::string cache_folder = (*cache / identifier / "webkit").string();
  return webkit_website_data_manager_new("base-data-directory", data_folder.c_str(),
                                         "base-cache-directory", cache_folder.c_str(), nullptr);
}

WebKitWebContext* new_page_context(const std::string& identifier) {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kPageMemoryLimitMiB);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, kPageMemoryMustShare);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, kPageMemorySpareShare);
  WebKitWebsiteDataManager* data = new_data_manager(identifier);
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                      "memory-pressure-settings", pressure, nullptr));
  g_object_unref(data);
  webkit_memory_pressure_settings_free(pressure);
  return context;
}

}  // namespace

void GtkDesktop::Impl::post_ui(std::function<void()> task) {
  // The task is freed by the destroy notifier even when the loop ends before it runs.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_ui_task, new UiTask{std::move(task)},
                             free_ui_task);
}

WebKitWebView* GtkDesktop::Impl::related_view() {
  if (!options.shared_web_process) return nullptr;
  for (const std::shared_ptr<Window>& w : windows.windows()) {
    auto& window = static_cast<PageWindow&>(*w);
    // A view related to one with a process of its own would keep that process alive.
    if (window.own_web_process()) continue;
    if (WebKitWebView* v = window.view()) return v;
  }
  return nullptr;
}

Result<std::unique_ptr<GtkDesktop>> GtkDesktop::create(const AppContext& context,
                                                       GtkDesktopOptions options) {
  // Where the windows are drawn by Mesa's software renderer (no GPU, a virtual or remote
  // display), it rasterises on as many threads as there are cores, and every one of them wakes
  // for each frame: eight wake-ups a frame for a strip a few hundred pixels wide, which changes
  // once a second. Rasterised on the drawing thread itself the pixels are the same. A value the
  // user set stays; a real GPU's driver never reads it. Set before any web process starts, which
  // inherits it.
  setenv("LP_NUM_THREADS", "0", 0);
  // The X11 backend: the keepers and placement speak EWMH to the X server.
  gdk_set_allowed_backends("x11");
  auto desktop = std::unique_ptr<GtkDesktop>(new GtkDesktop(nullptr));
  desktop->impl_ = std::make_unique<Impl>(context, options, *desktop);
  Impl& impl = *desktop->impl_;
  GApplicationFlags flags =
      options.single_instance ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
  impl.app = gtk_application_new(context.identifier.c_str(), flags);
  if (impl.app == nullptr) return make_error("cannot create the desktop application");
  return desktop;
}

GtkDesktop::GtkDesktop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GtkDesktop::~GtkDesktop() {
  if (impl_ == nullptr) return;
  impl_->stopped_flag = true;
  impl_->windows.clear();
  if (impl_->web_context != nullptr) g_object_unref(impl_->web_context);
  if (impl_->app != nullptr) g_object_unref(impl_->app);
}

int GtkDesktop::run(std::function<Status(GtkDesktop&)> on_ready) {
  Impl& impl = *impl_;
  impl.ui_thread = std::this_thread::get_id();
  impl.ui_thread_set = true;
  impl.on_ready = std::move(on_ready);

  static auto activate = +[](GApplication* app, gpointer data) {
    auto* desktop = static_cast<GtkDesktop*>(data);
    Impl& impl = *desktop->impl_;
    if (impl.started) {
      if (impl.on_second_start) impl.on_second_start();
      return;
    }
    impl.started = true;
    impl.running_flag = true;
    // The program lives until exit(), not until its last window closes.
    g_application_hold(app);

    GdkPixbuf* icon = gdk_pixbuf_new_from_data(impl.context.default_icon.data(), GDK_COLORSPACE_RGB,
                                               TRUE, 8, kDefaultIconSize, kDefaultIconSize,
                                               kDefaultIconSize * 4, nullptr, nullptr);
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);

    impl.web_context = new_page_context(impl.context.identifier);
    // The pages are the program's own documents, not browsing: keep the engine's caches small.
    webkit_web_context_set_cache_model(impl.web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_page_scheme(impl.web_context, *impl.context.assets);

    Result<std::shared_ptr<Window>> main = desktop->create_window(impl.context.main_window);
    Status ready = main.ok() ? Status() : Status(main.error());
    if (ready.ok() && impl.on_ready) ready = impl.on_ready(*desktop);
    if (!ready.ok()) {
      std::fprintf(stderr, "Zorvane failed to start: %s\n", ready.error().message.c_str());
      impl.exit_code = 1;
      g_application_quit(app);
    }
  };
  g_signal_connect(impl.app, "activate", G_CALLBACK(activate), this);
  // A polite kill ends the program as exit(0) does.
  auto on_signal = +[](gpointer data) -> gboolean {
    static_cast<GtkDesktop*>(data)->exit(0);
    return G_SOURCE_CONTINUE;
  };
  const guint term_source = g_unix_signal_add(SIGTERM, on_signal, this);
  const guint int_source = g_unix_signal_add(SIGINT, on_signal, this);

  std::string arg0 = impl.context.program_name;
  char* argv[] = {arg0.data(), nullptr};
  int status = g_application_run(G_APPLICATION(impl.app), 1, argv);
  g_source_remove(term_source);
  g_source_remove(int_source);
  impl.stopped_flag = true;
  // Windows go before the loop's objects; their handlers are disconnected on destroy.
  for (const std::shared_ptr<Window>& w : impl.windows.windows()) {
    static_cast<PageWindow&>(*w).destroy_now();
  }
  // WebKit objects are released on the thread that used them.
  if (impl.web_context != nullptr) {
    g_object_unref(impl.web_context);
    impl.web_context = nullptr;
  }
  g_object_unref(impl.app);
  impl.app = nullptr;
  return impl.started ? impl.exit_code : status;
}

void GtkDesktop::set_dispatcher(std::shared_ptr<CommandDispatcher> dispatcher) {
  impl_->bridge.set_dispatcher(std::move(dispatcher));
}

void GtkDesktop::set_second_start_handler(std::function<void()> handler) {
  impl_->on_second_start = std::move(handler);
}

void GtkDesktop::emit(std::string_view name, std::string_view payload_json) {
  for (EventTarget& target : impl_->hub.targets(name)) {
    std::shared_ptr<Window> w = get_window(target.window);
    if (w == nullptr) continue;
    std::static_pointer_cast<PageWindow>(w)->deliver(std::string(name), target.listener_ids,
                                                     std::string(payload_json));
  }
}

std::shared_ptr<Window> GtkDesktop::get_window(std::string_view label) {
  return impl_->windows.find(label);
}

Result<std::shared_ptr<Window>> GtkDesktop::create_window(const WindowOptions& options) {
  Impl& impl = *impl_;
  return on_ui_thread<std::shared_ptr<Window>>(impl, [&]() -> Result<std::shared_ptr<Window>> {
    // Windows are added on the UI thread only, so the label stays free while the window is built.
    ZV_RETURN_IF_ERROR(impl.windows.check_free(options.label));
    ZV_ASSIGN_OR_RETURN(std::shared_ptr<PageWindow> window,
                        PageWindow::build(impl, impl.app, options));
    ZV_RETURN_IF_ERROR(impl.windows.add(window));
    return std::shared_ptr<Window>(window);
  });
}

std::vector<std::string> GtkDesktop::window_labels() { return impl_->windows.labels(); }

void GtkDesktop::run_on_ui_thread(std::function<void()> task) { impl_->post_ui(std::move(task)); }

void GtkDesktop::exit(int code) {
  Impl* impl = impl_.get();
  impl->post_ui([impl, code] {
    impl->exit_code = code;
    g_application_quit(G_APPLICATION(impl->app));
  });
}

}  // namespace zorvane::shell::gtk
