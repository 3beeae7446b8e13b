// The tray as a tray host sees it: a stand-in org.kde.StatusNotifierWatcher on the private
// session bus (with-display.sh) takes the indicator's registration; the test then reads the
// item's properties and its com.canonical.dbusmenu menu and clicks items through Event, from a
// connection of its own, while the GTK main loop runs.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/tray_indicator.h"
#include "testing/testing.h"

namespace zorvane::shell::gtk {
namespace {

using namespace std::chrono_literals;

// Runs the GTK main loop until `done` or the time is up.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Runs `work` on another thread while the main loop keeps serving the indicator.
template <typename F>
auto off_loop(F work) -> decltype(work()) {
  auto answer = std::async(std::launch::async, std::move(work));
  EXPECT_TRUE(spin_until([&] { return answer.wait_for(0s) == std::future_status::ready; }, 20s));
  return answer.get();
}

constexpr const char* kWatcherXml = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// The tray host's side of the protocol, on a bus connection of its own.
class WatcherStandIn {
 public:
  WatcherStandIn() {
    GError* error = nullptr;
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // A connection apart from the indicator's shared one.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_object_unref(connection_);
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    EXPECT_NE(connection_, nullptr) << (error ? error->message : "");
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&WatcherStandIn::on_call,
                                                &WatcherStandIn::on_get_property, nullptr};
    g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", node->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    EXPECT_NE(reply, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
  ~WatcherStandIn() { g_object_unref(connection_); }

  // The registered item's bus name and object path.
  std::optional<std::pair<std::string, std::string>> item() const { return item_; }

 private:
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* watcher = static_cast<WatcherStandIn*>(self);
    if (std::string(method) == "RegisterStatusNotifierItem") {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      // Items name either their object path (on the sender) or a bus name.
      if (service[0] == '/') {
        watcher->item_ = {sender, service};
      } else {
        watcher->item_ = {service, "/StatusNotifierItem"};
      }
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError**, gpointer self) {
    auto* watcher = static_cast<WatcherStandIn*>(self);
    const std::string property = name;
    if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (property == "ProtocolVersion") return g_variant_new_int32(0);
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    if (watcher->item_) g_variant_builder_add(&items, "s", watcher->item_->first.c_str());
    return g_variant_builder_end(&items);
  }

  GDBusConnection* connection_ = nullptr;
  std::optional<std::pair<std::string, std::string>> item_;
};

struct MenuEntry {
  int32_t id = 0;
  std::string label;
  bool enabled = true;
  bool separator = false;
  bool operator==(const MenuEntry&) const = default;
};

// What a host does with the item: reads it and its menu, clicks entries.
class HostClient {
 public:
  HostClient(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }
  ~HostClient() { g_object_unref(connection_); }

  std::string item_property(const char* property) {
    GVariant* reply = call(path_, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", property));
    if (reply == nullptr) return "<error>";
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                               g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                           ? g_variant_get_string(value, nullptr)
                           : "<not a string>";
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
  }

  std::vector<MenuEntry> menu() {
    const std::string menu_path = item_property("Menu");
    GVariant* reply = call(menu_path, "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    std::vector<MenuEntry> entries;
    if (reply == nullptr) return entries;
    GVariant* layout = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      MenuEntry entry;
      GVariant* props = nullptr;
      g_variant_get(child, "(i@a{sv}@av)", &entry.id, &props, nullptr);
      const gchar* text = nullptr;
      if (g_variant_lookup(props, "label", "&s", &text)) entry.label = text;
      gboolean enabled = TRUE;
      if (g_variant_lookup(props, "enabled", "b", &enabled)) entry.enabled = enabled;
      const gchar* type = nullptr;
      if (g_variant_lookup(props, "type", "&s", &type))
        entry.separator = std::string(type) == "separator";
      entries.push_back(entry);
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return entries;
  }

  void click(int32_t id) {
    GVariant* reply = call(item_property("Menu"), "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (reply != nullptr) g_variant_unref(reply);
  }

 private:
  GVariant* call(const std::string& path, const char* interface, const char* method,
                 GVariant* args) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(connection_, name_.c_str(), path.c_str(), interface, method,
                                    args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (error != nullptr) {
      ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
    }
    return reply;
  }

  std::string name_;
  std::string path_;
  GDBusConnection* connection_ = nullptr;
};

TrayOptions six_items(std::vector<std::string>* chosen) {
  TrayOptions options;
  options.tooltip = "Zorvane";
  options.icon_png = testing::read_file(testing::source_dir() / "resources/icons/32x32.png");
  options.items = {{"usage-remaining", "额度剩余：--%", false},
                   {"usage-reset", "重置日期：--", false},
                   {"ledger", "总账", true},
                   {"settings", "设置", true},
                   TrayItem::make_separator(),
                   {"quit", "退出", true}};
  options.on_activate = [chosen](std::string_view id) { chosen->emplace_back(id); };
  return options;
}

MenuEntry entry_labelled(const std::vector<MenuEntry>& menu, const std::string& label) {
  for (const MenuEntry& e : menu) {
    if (e.label == label) return e;
  }
  ADD_FAILURE() << "no entry " << label;
  return {};
}

class TrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  testing::TempDir runtime_;
  testing::ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path().string()};
};

TEST_F(TrayTest, AHostReadsTheMenuAndItsClicksReachTheProgram) {
  std::vector<std::string> chosen;
  // No tray host yet: the indicator is made all the same and registers once one appears.
  Result<std::shared_ptr<Tray>> tray = create_indicator_tray(six_items(&chosen));
  ASSERT_TRUE(tray.ok()) << tray.error().message;
  spin_until([] { return false; }, 200ms);
  WatcherStandIn watcher;
  ASSERT_TRUE(spin_until([&] { return watcher.item().has_value(); }));
  HostClient host(watcher.item()->first, watcher.item()->second);

  EXPECT_EQ(off_loop([&] { return host.item_property("Id"); }), "zorvane");
  EXPECT_EQ(off_loop([&] { return host.item_property("Title"); }), "Zorvane");
  EXPECT_EQ(off_loop([&] { return host.item_property("IconName"); }), "zorvane-tray");
  const std::string theme = off_loop([&] { return host.item_property("IconThemePath"); });
  EXPECT_EQ(testing::read_file(std::filesystem::path(theme) / "zorvane-tray.png"),
            *six_items(nullptr).icon_png);
  EXPECT_TRUE(theme.starts_with(runtime_.path().string())) << theme;

  std::vector<MenuEntry> menu = off_loop([&] { return host.menu(); });
  ASSERT_EQ(menu.size(), 6u);
  const std::vector<std::tuple<std::string, bool, bool>> expected = {
      {"额度剩余：--%", false, false},
      {"重置日期：--", false, false},
      {"总账", true, false},
      {"设置", true, false},
      {"", true, true},
      {"退出", true, false}};
  for (size_t i = 0; i < menu.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(menu[i].label, std::get<0>(expected[i]));
    EXPECT_EQ(menu[i].separator, std::get<2>(expected[i]));
    if (!menu[i].separator) {
      EXPECT_EQ(menu[i].enabled, std::get<1>(expected[i]));
    }
  }

  // Clicks: enabled items reach the callback, disabled ones do not.
  for (const char* label : {"总账", "额度剩余：--%", "设置", "退出"}) {
    const int32_t id = entry_labelled(menu, label).id;
    off_loop([&] { host.click(id); });
    spin_until([] { return false; }, 100ms);
  }
  EXPECT_EQ(chosen, (std::vector<std::string>{"ledger", "settings", "quit"}));
}

TEST_F(TrayTest, TextsAndStatesChangeFromAnyThread) {
  std::vector<std::string> chosen;
  WatcherStandIn watcher;
  Result<std::shared_ptr<Tray>> tray = create_indicator_tray(six_items(&chosen));
  ASSERT_TRUE(tray.ok());
  ASSERT_TRUE(spin_until([&] { return watcher.item().has_value(); }));
  HostClient host(watcher.item()->first, watcher.item()->second);

  // From a worker thread, as get_dashboard re-texts the quota lines.
  off_loop([&] {
    EXPECT_TRUE((*tray)->set_item_text("usage-remaining", "额度剩余：74%").ok());
    EXPECT_TRUE((*tray)->set_item_text("usage-reset", "重置日期：06/05").ok());
    EXPECT_TRUE((*tray)->set_item_enabled("ledger", false).ok());
    return 0;
  });
  std::vector<MenuEntry> menu;
  EXPECT_TRUE(spin_until([&] {
    menu = off_loop([&] { return host.menu(); });
    return menu.size() == 6 && menu[0].label == "额度剩余：74%" && !menu[2].enabled;
  }));
  EXPECT_EQ(menu[1].label, "重置日期：06/05");
  EXPECT_FALSE(menu[0].enabled);

  off_loop([&] {
    host.click(menu[2].id);
    return 0;
  });
  spin_until([] { return false; }, 100ms);
  EXPECT_TRUE(chosen.empty());

  Status unknown = (*tray)->set_item_text("nope", "x");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message, "未知托盘菜单项：nope");
}

}  // namespace
}  // namespace zorvane::shell::gtk
