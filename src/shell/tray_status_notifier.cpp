/*
 * Publishes a tray icon on D-Bus through the StatusNotifierItem and dbusmenu interfaces, answering
 * the tray host's property reads and method calls from one shared Impl. create copies the options
 * into the Impl and exports both objects, each holding its own reference to the Impl. It then
 * claims a per-connection bus name, registers that name with the watcher, and watches the watcher
 * so that a restarted host is given the icon again. set_image and set_menu replace state under the
 * Impl's mutex and emit the signals that make the host read it again. Destroying the
 * StatusNotifierTray closes the Impl; after that no handler reaches the application and signals
 * are refused.
 */
#include "shell/tray_status_notifier.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "platform/main_thread_check.hpp"
#include "shell/glib_ptr.hpp"

namespace vantrel::shell {
namespace {

// These names must match the interface names in the introspection XML, because export_object looks
// each interface up there by name.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
// The root of the dbusmenu tree; the menu's own items are numbered from 1 upward.
constexpr std::int32_t kMenuRootId = 0;

// Parsed once per icon in create; GDBus uses these descriptions to check the arguments of incoming
// calls and the types of property values returned.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>
)XML";

// Every name filter of dbusmenu: an empty list asks for all properties.
bool wanted(const std::vector<std::string>& names, std::string_view property) {
  // Example: names {"label"} lets only the label through, while an empty list lets label, enabled
  // and visible all through.
  return names.empty() || std::ranges::find(names, property) != names.end();
}

// Reads an "as" array; the "&s" format borrows each string from the array, so each one is copied
// into the vector before the array can be released.
std::vector<std::string> string_list(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const gchar* text = nullptr;
  while (g_variant_iter_next(&iter, "&s", &text)) out.emplace_back(text);
  return out;
}

// A new floating empty pixmap array, used for the overlay, attention and tooltip images, which
// carry no pixels.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// The icon as StatusNotifierItem pixmaps: ARGB32 in network byte order.
GVariant* pixmaps_of(const TrayImage& image) {
  // A non-positive side, or a byte count other than width × height × 4, gives an empty pixmap
  // list, so the loop below never reads outside the buffer.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    return empty_pixmaps();
  }
  std::vector<std::uint8_t> argb(image.rgba.size());
  // Each pixel's bytes are rotated to put alpha first: RGBA bytes 10, 20, 30, 255 become 255, 10,
  // 20, 30.
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    argb[i] = image.rgba[i + 3];
    argb[i + 1] = image.rgba[i];
    argb[i + 2] = image.rgba[i + 1];
    argb[i + 3] = image.rgba[i + 2];
  }
  // g_variant_new_fixed_array copies the bytes, so the local vector may be freed when the function
  // returns.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  GVariant* pixmap = g_variant_new("(ii@ay)", image.width, image.height, bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
}

// The bus name of an icon: unique per connection, so no counter is needed.
std::string item_bus_name(GDBusConnection* bus) {
  // Example: unique name ":1.42" in process 1234 gives "org.kde.StatusNotifierItem-1234-1_42". The
  // colon is removed and the dots are replaced, so the suffix stays inside the last element of the
  // bus name. A connection without a unique name gets the suffix "0".
  std::string suffix = g_dbus_connection_get_unique_name(bus) != nullptr ? g_dbus_connection_get_unique_name(bus)
                                                                          : "0";
  std::erase(suffix, ':');
  std::ranges::replace(suffix, '.', '_');
  return fmt::format("org.kde.StatusNotifierItem-{}-{}", static_cast<long>(getpid()), suffix);
}

// GDBus takes the timeout as an int of milliseconds, and -1 asks for its default. Clamping to 1
// through 600000 keeps zero and negative limits from meaning that, and keeps huge ones within int.
// Example: 0 ms becomes 1, 2000 stays 2000.
int timeout_ms(std::chrono::milliseconds limit) {
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 1, 600000));
}

}  // namespace

// An underscore marks an access key in a dbusmenu label, so each literal underscore is doubled:
// "a_b" is sent as "a__b".
std::string dbusmenu_label(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  for (char c : label) {
    out.push_back(c);
    if (c == '_') out.push_back('_');
  }
  return out;
}

// State shared by the StatusNotifierTray, the two exported objects and the host watch. Each holds
// its own shared reference, so the Impl lives until the last of them lets go.
struct StatusNotifierTray::Impl {
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  std::string name;
  std::string id;
  std::string tooltip;
  std::chrono::milliseconds time_limit{2000};
  TrayIconHandlers handlers;

  std::mutex mutex;  // image, menu and revision
  TrayImage image;
  TrayMenu menu;
  // Starts at 1 and grows by one with each set_menu; GetLayout reports it and LayoutUpdated
  // carries each new value.
  std::uint32_t revision = 1;

  // GDBus ids; 0 means the step never succeeded, and close checks each one for that before undoing
  // it.
  guint item_registration = 0;
  guint menu_registration = 0;
  guint host_watch = 0;
  // Set when the watcher name loses its owner, so that the next appearance registers the icon
  // again.
  bool host_lost = false;
  // Atomic and set once, by close; handlers and emit check it, so nothing reaches the application
  // or the bus after removal.
  std::atomic<bool> closed{false};

  ~Impl() {
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (bus != nullptr) g_object_unref(bus);
  }

  // A blocking call that never auto-starts a service and is bounded by time_limit. The reply is
  // returned for the caller to own, or null, with the error text stored when error_out is given.
  GVariant* call(const char* destination, const char* path, const char* interface, const char* method,
                 GVariant* parameters, const GVariantType* reply, std::string* error_out) {
    GError* raw = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters, reply,
                                                   G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms(time_limit), nullptr,
                                                   &raw);
    GErrorPtr error(raw);
    if (answer == nullptr && error_out != nullptr) *error_out = gerror_message(error.get(), "未知错误");
    return answer;
  }

  // Asks the bus daemon whether any process owns the watcher name before registering, so a missing
  // tray host gets its own message instead of a failed or timed-out call. The watcher is then
  // given this icon's bus name.
  std::expected<void, std::string> register_with_host() {
    std::string error;
    GVariantPtr owned(call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                          g_variant_new("(s)", kStatusNotifierWatcherName), G_VARIANT_TYPE("(b)"), &error));
    if (!owned) return std::unexpected(fmt::format("无法查询系统托盘：{}", error));
    gboolean has_owner = FALSE;
    g_variant_get(owned.get(), "(b)", &has_owner);
    if (!has_owner) return std::unexpected(std::string("系统托盘不可用（没有 StatusNotifierWatcher）"));

    GVariantPtr registered(call(kStatusNotifierWatcherName, kWatcherPath, kWatcherInterface,
                               "RegisterStatusNotifierItem", g_variant_new("(s)", name.c_str()), nullptr, &error));
    if (!registered) return std::unexpected(fmt::format("系统托盘拒绝登记托盘图标：{}", error));
    return {};
  }

  // The exchange makes close run once: the first caller does the work and later calls return at
  // once. The watch and both objects are removed before the name is released. The release is
  // skipped on a closed connection, where the call could only fail, and its reply and error are
  // ignored.
  void close() {
    if (closed.exchange(true)) return;
    if (host_watch != 0) g_bus_unwatch_name(host_watch);
    if (item_registration != 0) g_dbus_connection_unregister_object(bus, item_registration);
    if (menu_registration != 0) g_dbus_connection_unregister_object(bus, menu_registration);
    if (!name.empty() && !g_dbus_connection_is_closed(bus)) {
      GVariantPtr released(call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "ReleaseName", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"), nullptr));
    }
  }

  std::expected<void, std::string> emit(const char* path, const char* interface, const char* signal,
                                        GVariant* parameters) {
    // A floating parameters variant is otherwise consumed only by the emit call, so on this path
    // it is sunk and unreferenced to free it.
    if (closed) {
      if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
      return std::unexpected(std::string("托盘图标已移除"));
    }
    GError* raw = nullptr;
    const gboolean sent = g_dbus_connection_emit_signal(bus, nullptr, path, interface, signal, parameters, &raw);
    GErrorPtr error(raw);
    if (!sent) return std::unexpected(gerror_message(error.get(), "未知错误"));
    return {};
  }

  // Menu ids: 0 is the root, item i of the menu has id i + 1.
  std::optional<TrayMenuItem> item_with_id(std::int32_t id) {
    std::lock_guard lock(mutex);
    if (id <= 0 || static_cast<std::size_t>(id) > menu.size()) return std::nullopt;
    return menu[static_cast<std::size_t>(id) - 1];
  }

  // Builds the property dictionary of one id, filtered by names. The root has only
  // children-display; each item has label, enabled and visible; an unknown id gets an empty
  // dictionary.
  GVariant* properties_of(std::int32_t id, const std::vector<std::string>& names) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    if (id == kMenuRootId) {
      if (wanted(names, "children-display")) {
        g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
      }
    } else if (auto item = item_with_id(id)) {
      if (wanted(names, "label")) {
        g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(dbusmenu_label(item->label).c_str()));
      }
      if (wanted(names, "enabled")) g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
      if (wanted(names, "visible")) g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&props);
  }

  bool knows_id(std::int32_t id) { return id == kMenuRootId || item_with_id(id).has_value(); }

  std::size_t item_count() {
    std::lock_guard lock(mutex);
    return menu.size();
  }

  // Builds the (id, properties, children) tuple recursively. A negative depth means all levels and
  // 0 means no children; only the root has children, so depth 1 and -1 give the same tree.
  // Example: GetLayout(0, 1, []) with two items gives the root with children 1 and 2, each with an
  // empty child list.
  GVariant* layout_of(std::int32_t id, std::int32_t depth, const std::vector<std::string>& names) {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == kMenuRootId && depth != 0) {
      const std::size_t count = item_count();
      for (std::size_t i = 0; i < count; ++i) {
        g_variant_builder_add(&children, "v",
                              layout_of(static_cast<std::int32_t>(i + 1), depth > 0 ? depth - 1 : -1, names));
      }
    }
    return g_variant_new("(i@a{sv}@av)", id, properties_of(id, names), g_variant_builder_end(&children));
  }

  // What a chosen item does; unknown ids reach the handler as their number.
  void activate_menu_item(std::int32_t id) {
    if (closed || !handlers.on_menu_item) return;
    if (auto item = item_with_id(id)) {
      // The handler receives the item's own id string, such as "show", not its numeric dbusmenu
      // id.
      handlers.on_menu_item(item->id);
    } else {
      handlers.on_menu_item(fmt::format("{}", id));
    }
  }
};

namespace {

using ImplRef = std::shared_ptr<StatusNotifierTray::Impl>;

// Each registration and the watch carry a heap-allocated shared_ptr to the Impl as user data;
// free_impl_ref deletes it when GDBus drops that registration or watch.
ImplRef& impl_of(gpointer user_data) { return *static_cast<ImplRef*>(user_data); }
void free_impl_ref(gpointer user_data) { delete static_cast<ImplRef*>(user_data); }

void item_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                      GDBusMethodInvocation* invocation, gpointer user_data) {
  // Copying the reference keeps the Impl alive through the handler, even if the handler removes
  // the tray and the registration's own reference is freed meanwhile.
  ImplRef impl = impl_of(user_data);
  // Every item method, ContextMenu, SecondaryActivate and Scroll included, gets an empty reply
  // first, so the host is answered before any application code runs.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // Hosts call Activate on a left click; the menu itself is shown by the host through dbusmenu.
  if (std::string_view(method) == "Activate" && !impl->closed && impl->handlers.on_activate) {
    impl->handlers.on_activate();
  }
}

GVariant* item_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                            GError** error, gpointer user_data) {
  ImplRef impl = impl_of(user_data);
  const std::string_view name(property);
  // Fixed answers: the icon always reports Active, names no themed icons, and offers its menu
  // through the Menu path instead of being a menu itself.
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(impl->id.c_str());
  // The title reuses the tooltip text.
  if (name == "Title") return g_variant_new_string(impl->tooltip.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
      name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (name == "IconPixmap") {
    // The lock keeps set_image from replacing the image while it is being converted.
    std::lock_guard lock(impl->mutex);
    return pixmaps_of(impl->image);
  }
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
  if (name == "ToolTip") {
    // The tooltip tuple is icon name, icon pixmaps, title and description; only the title is
    // filled, with the tooltip text.
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), impl->tooltip.c_str(), "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(kTrayMenuPath);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "Unknown property %s", property);
  return nullptr;
}

void menu_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
  ImplRef impl = impl_of(user_data);
  const std::string_view name(method);

  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = -1;
    GVariant* raw_names = nullptr;
    // "@as" hands back a reference to the names array, which names_variant releases on every
    // return below.
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &raw_names);
    GVariantPtr names_variant(raw_names);
    // Only the root or an existing item can be asked for; any other parent gets an error reply and
    // no layout.
    if (!impl->knows_id(parent)) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "Unknown menu item %d", parent);
      return;
    }
    // The revision is copied under the lock, and the layout is built afterwards from separate
    // locked reads of the menu.
    std::uint32_t revision = 0;
    {
      std::lock_guard lock(impl->mutex);
      revision = impl->revision;
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", revision, impl->layout_of(parent, depth, string_list(raw_names))));
    return;
  }

  if (name == "GetGroupProperties") {
    GVariant* raw_ids = nullptr;
    GVariant* raw_names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &raw_ids, &raw_names);
    GVariantPtr ids_variant(raw_ids);
    GVariantPtr names_variant(raw_names);
    const std::vector<std::string> names = string_list(raw_names);
    std::vector<std::int32_t> ids;
    gsize count = 0;
    // The ids are read in place as 32-bit integers and copied into the vector before the variants
    // are released.
    const auto* id_data = static_cast<const gint32*>(g_variant_get_fixed_array(raw_ids, &count, sizeof(gint32)));
    ids.assign(id_data, id_data + count);
    // An empty id list asks for everything: root 0 followed by items 1 to n.
    if (ids.empty()) {
      ids.push_back(kMenuRootId);
      for (std::size_t i = 0; i < impl->item_count(); ++i) ids.push_back(static_cast<std::int32_t>(i + 1));
    }
    GVariantBuilder result;
    g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
    for (std::int32_t id : ids) {
      // Unknown ids are left out of the answer instead of failing the whole call.
      if (impl->knows_id(id)) g_variant_builder_add(&result, "(i@a{sv})", id, impl->properties_of(id, names));
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&result)));
    return;
  }

  if (name == "GetProperty") {
    gint32 id = 0;
    const gchar* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    // With a one-name filter the dictionary holds at most that property; it is sunk so it can be
    // looked up and then freed. Example: GetProperty(0, "label") finds nothing, since the root has
    // only children-display, and gets an error reply.
    GVariantPtr props(g_variant_ref_sink(impl->properties_of(id, {property})));
    GVariant* value = g_variant_lookup_value(props.get(), property, nullptr);
    if (value == nullptr) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "No property %s on menu item %d", property, id);
      return;
    }
    // The found value is wrapped in a new variant because the method returns type v; the lookup's
    // reference is dropped afterwards.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@v)", g_variant_new_variant(value)));
    g_variant_unref(value);
    return;
  }

  if (name == "Event") {
    gint32 id = 0;
    const gchar* event_id = nullptr;
    // Passing null for the data and timestamp skips them.
    g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
    const bool clicked = std::string_view(event_id) == "clicked";
    // The reply is sent before the click is handled, so the host is not kept waiting on
    // application code.
    if (impl->knows_id(id)) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "Unknown menu item %d", id);
    }
    // Clicks on the root are ignored. A non-zero id the menu does not know still reaches
    // activate_menu_item after its error reply, and is passed on as its number.
    if (clicked && id != kMenuRootId) impl->activate_menu_item(id);
    return;
  }

  if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    // "a(isvu)" yields a heap iterator, which is freed after the loop.
    g_variant_get(parameters, "(a(isvu))", &events);
    std::vector<std::int32_t> clicked;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const gchar* event_id = nullptr;
    // Each unknown id is listed in idErrors. Clicked ids are collected, so their handlers run only
    // after the reply has been sent.
    while (g_variant_iter_next(events, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
      if (!impl->knows_id(id)) g_variant_builder_add(&errors, "i", id);
      if (std::string_view(event_id) == "clicked" && id != kMenuRootId) clicked.push_back(id);
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
    for (std::int32_t item : clicked) impl->activate_menu_item(item);
    return;
  }

  if (name == "AboutToShow") {
    // Always false: the menu is complete and needs no refresh before it is shown.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    return;
  }
  if (name == "AboutToShowGroup") {
    // Both lists are empty: no item needs an update and no id is reported as an error, whatever
    // ids were sent.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    return;
  }
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "Unknown method %s",
                                        method);
}

GVariant* menu_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                            GError** error, gpointer) {
  const std::string_view name(property);
  // dbusmenu protocol version 3, left-to-right text, normal status and no icon theme paths; none
  // of these needs the Impl, so the user data is unused.
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "Unknown property %s", property);
  return nullptr;
}

// No property setter: every exported property is read-only, as the introspection declares.
const GDBusInterfaceVTable kItemVTable{item_method_call, item_get_property, nullptr, {}};
const GDBusInterfaceVTable kMenuVTable{menu_method_call, menu_get_property, nullptr, {}};

// The re-registration below is sent without a reply callback, so its outcome is never checked.
void on_host_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer user_data) {
  ImplRef impl = impl_of(user_data);
  // The first report, which comes right after watching starts, finds host_lost false and is
  // skipped, since create has already registered the icon. Only a return after on_host_vanished
  // registers again.
  if (impl->closed || !impl->host_lost) return;
  impl->host_lost = false;
  // A restarted tray host knows nothing of the icon until it is registered again.
  g_dbus_connection_call(bus, kStatusNotifierWatcherName, kWatcherPath, kWatcherInterface,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", impl->name.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms(impl->time_limit), nullptr, nullptr, nullptr);
}

// Only marks the host as gone; the icon stays exported and waits for the next appearance.
void on_host_vanished(GDBusConnection*, const gchar*, gpointer user_data) { impl_of(user_data)->host_lost = true; }

}  // namespace

std::expected<std::shared_ptr<StatusNotifierTray>, std::string> StatusNotifierTray::create(GDBusConnection* bus,
                                                                                         Options options) {
  // GDBus delivers calls for the exports and the watch through the thread-default main context of
  // the registering thread, so this must run on the main thread.
  platform::assert_main_thread();
  // A missing or closed connection fails before any state is built.
  if (bus == nullptr || g_dbus_connection_is_closed(bus)) {
    return std::unexpected(std::string("系统托盘不可用（没有会话总线）"));
  }
  auto impl = std::make_shared<Impl>();
  // The Impl takes its own reference to the connection, which ~Impl releases.
  impl->bus = G_DBUS_CONNECTION(g_object_ref(bus));
  impl->id = std::move(options.id);
  impl->tooltip = std::move(options.tooltip);
  impl->image = std::move(options.image);
  impl->menu = std::move(options.menu);
  impl->handlers = std::move(options.handlers);
  impl->time_limit = options.time_limit;
  impl->name = item_bus_name(bus);

  GError* raw = nullptr;
  impl->node = g_dbus_node_info_new_for_xml(kIntrospection, &raw);
  GErrorPtr error(raw);
  // Nothing has been exported yet at this point, so there is nothing to undo.
  if (impl->node == nullptr) return std::unexpected(gerror_message(error.get(), "未知错误"));

  // A failure on the way leaves nothing behind on the bus.
  struct CloseOnFailure {
    Impl* impl;
    bool armed = true;
    // close undoes only the steps whose ids are non-zero, so this works wherever creation stopped;
    // the guard is disarmed once every step has succeeded.
    ~CloseOnFailure() {
      if (armed) impl->close();
    }
  } guard{impl.get()};

  // Each export gives GDBus a new heap reference to the Impl as user data; a failure's error is
  // left in error for the message returned by the caller.
  auto export_object = [&](const char* path, const char* interface, const GDBusInterfaceVTable* vtable) -> guint {
    GError* export_error = nullptr;
    guint id = g_dbus_connection_register_object(impl->bus, path,
                                                 g_dbus_node_info_lookup_interface(impl->node, interface), vtable,
                                                 new ImplRef(impl), free_impl_ref, &export_error);
    error.reset(export_error);
    return id;
  };
  // The item object is exported before the name is claimed and registered, so it already answers
  // when the host first hears of the name.
  impl->item_registration = export_object(kStatusNotifierItemPath, kItemInterface, &kItemVTable);
  if (impl->item_registration == 0) return std::unexpected(gerror_message(error.get(), "未知错误"));
  impl->menu_registration = export_object(kTrayMenuPath, kMenuInterface, &kMenuVTable);
  if (impl->menu_registration == 0) return std::unexpected(gerror_message(error.get(), "未知错误"));

  std::string call_error;
  GVariantPtr requested(impl->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", impl->name.c_str(), 4u /* do not queue */),
                                  G_VARIANT_TYPE("(u)"), &call_error));
  if (!requested) return std::unexpected(fmt::format("无法占用总线名 {}：{}", impl->name, call_error));
  guint32 reply = 0;
  g_variant_get(requested.get(), "(u)", &reply);
  // Reply 1 means this connection now owns the name; any other reply means another owner holds it,
  // and the guard undoes the exports.
  if (reply != 1 /* primary owner */) return std::unexpected(fmt::format("总线名 {} 已被占用", impl->name));

  // Registration comes after the name is owned, because the watcher is told the bus name, not the
  // object path.
  if (auto registered = impl->register_with_host(); !registered) return std::unexpected(registered.error());

  // The watch starts only after a successful registration; its own Impl reference is freed through
  // g_bus_unwatch_name in close.
  impl->host_watch = g_bus_watch_name_on_connection(impl->bus, kStatusNotifierWatcherName,
                                                    G_BUS_NAME_WATCHER_FLAGS_NONE, on_host_appeared,
                                                    on_host_vanished, new ImplRef(impl), free_impl_ref);
  guard.armed = false;
  return std::shared_ptr<StatusNotifierTray>(new StatusNotifierTray(std::move(impl)));
}

StatusNotifierTray::StatusNotifierTray(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Closing here is what takes the icon off the bus: the registrations and the watch hold Impl
// references, so ~Impl cannot run while they still exist.
StatusNotifierTray::~StatusNotifierTray() { impl_->close(); }

std::expected<void, std::string> StatusNotifierTray::set_image(TrayImage image) {
  platform::assert_main_thread();
  {
    std::lock_guard lock(impl_->mutex);
    impl_->image = std::move(image);
  }
  // NewIcon makes the host read IconPixmap again. The image is stored even when the signal fails,
  // for example after close.
  return impl_->emit(kStatusNotifierItemPath, kItemInterface, "NewIcon", nullptr);
}

std::expected<void, std::string> StatusNotifierTray::set_menu(TrayMenu menu) {
  platform::assert_main_thread();
  std::uint32_t revision = 0;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->menu = std::move(menu);
    // The revision is raised together with the menu under one lock. LayoutUpdated with parent 0
    // tells the host to fetch the whole tree again.
    revision = ++impl_->revision;
  }
  return impl_->emit(kTrayMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", revision, kMenuRootId));
}

const std::string& StatusNotifierTray::bus_name() const { return impl_->name; }

}  // namespace vantrel::shell
