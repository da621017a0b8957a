// A stand-in for a desktop's tray host that tests really run: owns org.kde.StatusNotifierWatcher on the
// session bus (DBUS_SESSION_BUS_ADDRESS) and keeps the list of registered items, dropping an item when
// its bus name goes away. With --refuse every registration is answered with an error.
// Ends on SIGTERM or when the bus goes away; exits with 3 when the name cannot be owned.

#include <signal.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>
#include <glib-unix.h>

namespace {

constexpr const char* kIntrospection = R"XML(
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
</node>
)XML";

struct Watcher {
  GMainLoop* loop = nullptr;
  GDBusConnection* bus = nullptr;
  bool refuse = false;
  std::vector<std::string> items;       // "bus name/object path"
  std::map<std::string, guint> watches;  // item -> name watch
};

void drop_item(Watcher& watcher, const std::string& item) {
  auto found = std::ranges::find(watcher.items, item);
  if (found == watcher.items.end()) return;
  watcher.items.erase(found);
  if (auto watch = watcher.watches.find(item); watch != watcher.watches.end()) {
    g_bus_unwatch_name(watch->second);
    watcher.watches.erase(watch);
  }
  g_dbus_connection_emit_signal(watcher.bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                "StatusNotifierItemUnregistered", g_variant_new("(s)", item.c_str()), nullptr);
}

struct VanishData {
  Watcher* watcher;
  std::string item;
};

void on_item_vanished(GDBusConnection*, const gchar*, gpointer data) {
  auto* vanish = static_cast<VanishData*>(data);
  // Copies: dropping the item frees the watch and with it this data.
  Watcher& watcher = *vanish->watcher;
  const std::string item = vanish->item;
  drop_item(watcher, item);
}

void method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& watcher = *static_cast<Watcher*>(data);
  const gchar* service = nullptr;
  g_variant_get(parameters, "(&s)", &service);
  if (std::string_view(method) == "RegisterStatusNotifierHost") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  if (watcher.refuse) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "refused by test");
    return;
  }
  // A service is a bus name or an object path of the sender.
  const bool is_path = service[0] == '/';
  const std::string name = is_path ? std::string(sender) : std::string(service);
  const std::string item = name + (is_path ? std::string(service) : std::string("/StatusNotifierItem"));
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (std::ranges::find(watcher.items, item) != watcher.items.end()) return;
  watcher.items.push_back(item);
  watcher.watches[item] = g_bus_watch_name_on_connection(
      watcher.bus, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr, on_item_vanished,
      new VanishData{&watcher, item}, [](gpointer vanish) { delete static_cast<VanishData*>(vanish); });
  g_dbus_connection_emit_signal(watcher.bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                "StatusNotifierItemRegistered", g_variant_new("(s)", item.c_str()), nullptr);
}

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                       gpointer data) {
  auto& watcher = *static_cast<Watcher*>(data);
  const std::string_view name(property);
  if (name == "RegisteredStatusNotifierItems") {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& item : watcher.items) g_variant_builder_add(&list, "s", item.c_str());
    return g_variant_builder_end(&list);
  }
  if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  return g_variant_new_int32(0);
}

const GDBusInterfaceVTable kVTable{method_call, get_property, nullptr, {}};

}  // namespace

int main(int argc, char** argv) {
  Watcher watcher;
  watcher.refuse = argc > 1 && std::string_view(argv[1]) == "--refuse";
  watcher.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (watcher.bus == nullptr) return 2;
  g_dbus_connection_set_exit_on_close(watcher.bus, FALSE);
  watcher.loop = g_main_loop_new(nullptr, FALSE);

  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  g_dbus_connection_register_object(watcher.bus, "/StatusNotifierWatcher", node->interfaces[0], &kVTable, &watcher,
                                    nullptr, nullptr);
  int exit_code = 0;
  struct Lost {
    Watcher* watcher;
    int* exit_code;
  } lost{&watcher, &exit_code};
  g_bus_own_name_on_connection(
      watcher.bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr,
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* lost_data = static_cast<Lost*>(data);
        *lost_data->exit_code = 3;
        g_main_loop_quit(lost_data->watcher->loop);
      },
      &lost, nullptr);
  g_signal_connect_swapped(watcher.bus, "closed", G_CALLBACK(g_main_loop_quit), watcher.loop);
  g_unix_signal_add(
      SIGTERM, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      watcher.loop);

  g_main_loop_run(watcher.loop);
  g_dbus_node_info_unref(node);
  return exit_code;
}
