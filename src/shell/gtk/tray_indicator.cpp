#include "shell/gtk/tray_indicator.h"

#include <gtk/gtk.h>

#include <cerrno>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <set>

#include "shell/gtk/indicator_keeper.h"
#include "util/file_io.h"
#include "util/os_error.h"
#include "util/paths.h"

namespace zorvane::shell::gtk {
namespace {

constexpr const char* kIconName = "zorvane-tray";

void on_item_activate(GtkMenuItem* item, gpointer data);

// The indicator and its menu. Lives on the GTK main loop: every member is touched there only.
struct Indicator {
  GtkWidget* menu = nullptr;
  std::map<std::string, GtkWidget*, std::less<>> items;
  std::function<void(std::string_view)> on_activate;
  std::string icon_folder;
  std::unique_ptr<IndicatorKeeper> keeper;

  ~Indicator() {
    // The item leaves the bus before the menu it shows goes; a widget that outlives this
    // (held by anything else) no longer calls into it.
    keeper.reset();
    for (const auto& [id, widget] : items) {
      g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                           reinterpret_cast<gpointer>(on_item_activate), nullptr);
    }
    if (menu != nullptr) g_object_unref(menu);
  }
};

struct Activation {
  Indicator* owner;
  std::string id;
};

void on_item_activate(GtkMenuItem* item, gpointer data) {
  // The menu's D-Bus side passes a host's click on to the item even when it is disabled.
  if (!gtk_widget_is_sensitive(GTK_WIDGET(item))) return;
  auto* activation = static_cast<Activation*>(data);
  if (activation->owner->on_activate) activation->owner->on_activate(activation->id);
}

void free_activation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

// $XDG_RUNTIME_DIR when it is set (a private tmpfs), else the cache folder; then the program's
// own "tray" folder (under `identifier`), private to the user.
Result<std::string> icon_folder(const std::string& identifier) {
  std::filesystem::path base;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    base = runtime;
  } else if (std::optional<std::filesystem::path> cache = paths::cache_dir()) {
    base = *cache;
  } else {
    return os_error(ENOENT);
  }
  const std::filesystem::path folder = base / identifier / "tray";
  ZV_RETURN_IF_ERROR(create_folders(folder, 0700));
  return folder.string();
}

// The tray host reads the icon by theme path and name, so the image goes into a file.
Status write_icon(const std::string& folder, const std::string& png) {
  const std::string path = folder + "/" + kIconName + ".png";
  return write_atomically(path, path + ".part", png);
}

// Without a tray host the indicator shows an icon of its own, looked up in the default icon
// theme; its search for our folder in the theme's search path reads past the path's end when
// the folder is not there yet. With the folder in the path from the start, the search stops at
// it and the icon is found at once. UI thread only.
void add_to_icon_theme(const std::string& folder) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  gchar** path = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &path, &count);
  bool present = false;
  for (gint i = 0; i < count && !present; ++i) present = folder == path[i];
  g_strfreev(path);
  if (!present) gtk_icon_theme_append_search_path(theme, folder.c_str());
}

// UI thread only.
Result<std::shared_ptr<Indicator>> build(const std::string& identifier, TrayOptions options) {
  auto built = std::make_shared<Indicator>();
  built->on_activate = std::move(options.on_activate);
  if (options.icon_png) {
    ZV_ASSIGN_OR_RETURN(built->icon_folder, icon_folder(identifier));
    ZV_RETURN_IF_ERROR(write_icon(built->icon_folder, *options.icon_png));
    add_to_icon_theme(built->icon_folder);
  }
  built->menu = gtk_menu_new();
  g_object_ref_sink(built->menu);
  for (const TrayItem& item : options.items) {
    GtkWidget* widget = item.separator ? gtk_separator_menu_item_new()
                                       : gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(widget, item.separator ? FALSE : item.enabled);
    gtk_menu_shell_append(GTK_MENU_SHELL(built->menu), widget);
    gtk_widget_show(widget);
    if (item.separator) continue;
    built->items.emplace(item.id, widget);
    g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate),
                          new Activation{built.get(), item.id}, free_activation,
                          static_cast<GConnectFlags>(0));
  }
  ZV_ASSIGN_OR_RETURN(built->keeper, IndicatorKeeper::start({options.id, kIconName,
                                                             built->icon_folder, options.tooltip},
                                                            GTK_MENU(built->menu)));
  return built;
}

bool on_ui_thread() { return g_main_context_is_owner(g_main_context_default()); }

// Runs `task` on the GTK main loop, later.
void post(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

class IndicatorTray : public Tray {
 public:
  IndicatorTray(std::shared_ptr<Indicator> indicator, const std::vector<TrayItem>& items)
      : indicator_(std::move(indicator)) {
    for (const TrayItem& item : items) {
      if (!item.separator) known_.emplace(item.id);
    }
  }
  ~IndicatorTray() override {
    // The GTK objects are released on the main loop.
    post([indicator = std::move(indicator_)]() mutable { indicator.reset(); });
  }

  Status set_item_text(std::string_view id, std::string_view text) override {
    if (!known_.contains(id)) return unknown_tray_item(id);
    update(std::string(id), [text = std::string(text)](GtkWidget* widget) {
      gtk_menu_item_set_label(GTK_MENU_ITEM(widget), text.c_str());
    });
    return {};
  }

  Status set_item_enabled(std::string_view id, bool enabled) override {
    if (!known_.contains(id)) return unknown_tray_item(id);
    update(std::string(id),
           [enabled](GtkWidget* widget) { gtk_widget_set_sensitive(widget, enabled); });
    return {};
  }

 private:
  // Changes are applied on the main loop in the order they were asked for.
  void update(std::string id, std::function<void(GtkWidget*)> change) {
    auto apply = [indicator = indicator_, id = std::move(id), change = std::move(change)] {
      auto it = indicator->items.find(id);
      if (it != indicator->items.end()) change(it->second);
    };
    if (on_ui_thread()) {
      apply();
    } else {
      post(std::move(apply));
    }
  }

  std::shared_ptr<Indicator> indicator_;
  std::set<std::string, std::less<>> known_;  // the item ids; fixed at creation
};

}  // namespace

Result<std::shared_ptr<Tray>> create_indicator_tray(const std::string& identifier,
                                                    TrayOptions options) {
  const std::vector<TrayItem> items = options.items;
  Result<std::shared_ptr<Indicator>> built = make_error("");
  if (on_ui_thread()) {
    built = build(identifier, std::move(options));
  } else {
    std::promise<Result<std::shared_ptr<Indicator>>> done;
    std::future<Result<std::shared_ptr<Indicator>>> answer = done.get_future();
    post([&] { done.set_value(build(identifier, std::move(options))); });
    built = answer.get();
  }
  if (!built.ok()) return std::move(built).error();
  return std::shared_ptr<Tray>(std::make_shared<IndicatorTray>(std::move(*built), items));
}

TrayFactory indicator_tray_factory(const AppContext& context) {
  return [identifier = context.identifier](TrayOptions options) {
    return create_indicator_tray(identifier, std::move(options));
  };
}

}  // namespace zorvane::shell::gtk
