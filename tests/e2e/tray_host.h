// A tray host's side of the StatusNotifierItem protocol, for the tray tests: a stand-in
// org.kde.StatusNotifierWatcher on the session bus that takes an item's registration (served by
// the default main context, which the caller must iterate), and a client that reads the item's
// properties and its com.canonical.dbusmenu menu and clicks entries through Event, from a
// connection of its own. Thread-compatible.
#ifndef ZORVANE_TESTS_E2E_TRAY_HOST_H_
#define ZORVANE_TESTS_E2E_TRAY_HOST_H_

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zorvane::testing {

// Runs the default main context (the GTK loop, or the stand-in's object) until `done` or the
// time is up; answers whether `done` held.
inline bool serve_main_context_until(const std::function<bool()>& done,
                                     std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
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
  static constexpr const char* kName = "org.kde.StatusNotifierWatcher";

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
    // DO_NOT_QUEUE: a stand-in that is not the owner answers nothing, so it says so at once.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", kName, 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    EXPECT_NE(reply, nullptr);
    if (reply != nullptr) {
      guint32 answer = 0;
      g_variant_get(reply, "(u)", &answer);
      EXPECT_EQ(answer, 1u) << "the watcher's name is taken";  // PRIMARY_OWNER
      g_variant_unref(reply);
    }
  }
  // The name is given back before the stand-in goes, so that the next one can take it: the bus
  // frees the name of a closed connection only when it notices the close.
  ~WatcherStandIn() {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", kName), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  // The registered item's bus name and object path.
  std::optional<std::pair<std::string, std::string>> item() const { return item_; }
  // How many registrations of items came in.
  int registrations() const { return registrations_; }

 private:
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* watcher = static_cast<WatcherStandIn*>(self);
    if (std::string(method) == "RegisterStatusNotifierItem") {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      // Items name either their object path (on the sender) or a bus name.
      ++watcher->registrations_;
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
  int registrations_ = 0;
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

}  // namespace zorvane::testing

#endif  // ZORVANE_TESTS_E2E_TRAY_HOST_H_
