/*
 * Describes the JSON form of every configuration record once, as templates over an output `Out`
 * with begin/end, key and value calls. JsonValueBuilder turns those calls into an ordered_json,
 * which to_json and respond_app_config use. JsonTextWriter turns them into the file's text, either
 * whole or handed over in pieces as it is made. Key order is the order of the member calls, so
 * answers and file agree. The connectionId is derived from the device each time a device is
 * written.
 */
#include "config/config_json.hpp"

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/device_list.hpp"
#include "config/json_text_writer.hpp"

namespace vantrel::config {

namespace {

using nlohmann::ordered_json;

// Builds an ordered_json value through the same calls as JsonTextWriter, so that the written forms below
// are told once for both the command answers and the file's text.
class JsonValueBuilder {
 public:
  // The new empty container goes into its parent, or becomes the root, and is then pushed as the
  // innermost open container.
  void begin_object() { open(ordered_json::object()); }
  // Only pops; each begin must be matched by the right end, because no check is made.
  void end_object() { open_.pop_back(); }
  void begin_array() { open(ordered_json::array()); }
  void end_array() { open_.pop_back(); }
  // Only a view is kept; member calls key right before writing the value, so the name is still
  // alive when place uses it.
  void key(std::string_view name) { key_ = name; }

  void string(std::string_view text) { place(ordered_json(std::string(text))); }
  void boolean(bool value) { place(ordered_json(value)); }
  void number(std::uint64_t value) { place(ordered_json(value)); }
  void number(std::int64_t value) { place(ordered_json(value)); }
  void null() { place(ordered_json(nullptr)); }
  // Converts the sorted-key json into ordered_json, so its members keep their sorted order in the
  // output.
  void json(const nlohmann::json& value) { place(ordered_json(value)); }

  // Moves the root out; the builder is spent afterwards.
  ordered_json take() { return std::move(root_); }

 private:
  // A container's members live in their parent's storage, which does not grow while they are open.
  ordered_json& place(ordered_json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return root_;
    }
    ordered_json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return parent.back();
    }
    // Keys are unique already; appending skips the ordered map's search for an existing key.
    auto& members = parent.get_ref<ordered_json::object_t&>();
    // An object member takes the key most recently set by key.
    members.emplace_back(std::string(key_), std::move(value));
    return members.back().second;
  }

  // Records the container's address inside its parent, so later values go into it until it is
  // closed.
  void open(ordered_json container) { open_.push_back(&place(std::move(container))); }

  ordered_json root_;
  // The open containers, innermost last.
  std::vector<ordered_json*> open_;
  // The key of the next member: a name the caller holds until the member is placed.
  std::string_view key_;
};

// The written forms of the records, declared first so that the generic forms below find them.
template <typename Out> void write(Out& out, const Device& device);
template <typename Out> void write(Out& out, const SortDirections& directions);
template <typename Out> void write(Out& out, const DeviceList& list);
template <typename Out> void write(Out& out, const OverrideEntry& entry);
template <typename Out> void write(Out& out, const std::map<std::string, OverrideEntry>& overrides);
template <typename Out> void write(Out& out, const Channels& channels);
template <typename Out> void write(Out& out, const Logging& logging);
template <typename Out> void write(Out& out, const Ui& ui);
template <typename Out> void write(Out& out, const Update& update);
template <typename Out> void write(Out& out, const TrayPrefs& tray);
template <typename Out> void write(Out& out, const ExternalControl& control);
template <typename Out> void write(Out& out, const WindowGeometry& geometry);

template <typename Out>
void write(Out& out, const std::string& text) {
  out.string(text);
}

template <typename Out>
void write(Out& out, bool value) {
  out.boolean(value);
}

// bool satisfies std::unsigned_integral, so it is excluded here and goes to the boolean form
// instead.
template <typename Out, std::unsigned_integral T>
  requires(!std::same_as<T, bool>)
void write(Out& out, T value) {
  // For example, a port 5555 of type uint16_t is written as the uint64_t 5555.
  out.number(static_cast<std::uint64_t>(value));
}

template <typename Out, std::signed_integral T>
void write(Out& out, T value) {
  // A signed value such as a window x of -20 is widened to int64_t and keeps its sign.
  out.number(static_cast<std::int64_t>(value));
}

template <typename Out>
void write(Out& out, const nlohmann::json& value) {
  out.json(value);
}

template <typename Out, typename T>
void write(Out& out, const std::optional<T>& value) {
  // An empty optional still writes its key, with null: a missing scrcpyDir gives "scrcpyDir":
  // null.
  if (value) {
    write(out, *value);
  } else {
    out.null();
  }
}

template <typename Out, typename T>
void write(Out& out, const std::vector<T>& items) {
  // Items are written in vector order; an empty vector gives [].
  out.begin_array();
  for (const auto& item : items) write(out, item);
  out.end_array();
}

template <typename Out, typename T>
void member(Out& out, std::string_view name, const T& value) {
  out.key(name);
  write(out, value);
}

template <typename Out>
void write(Out& out, const Device& device) {
  out.begin_object();
  member(out, "id", device.id);
  member(out, "alias", device.alias);
  member(out, "kind", device.kind);
  member(out, "serial", device.serial);
  member(out, "ip", device.ip);
  member(out, "port", device.port);
  member(out, "lastSessionStartedAt", device.lastSessionStartedAt);
  // Derived now from the device's fields, never read from a stored field.
  member(out, "connectionId", device_connection_id(device));
  out.end_object();
}

template <typename Out>
void write(Out& out, const SortDirections& directions) {
  out.begin_object();
  member(out, "status", directions.status);
  member(out, "name", directions.name);
  member(out, "lastConnected", directions.lastConnected);
  out.end_object();
}

template <typename Out>
void write(Out& out, const DeviceList& list) {
  out.begin_object();
  member(out, "sortMode", list.sortMode);
  member(out, "directions", list.directions);
  member(out, "manualOrder", list.manualOrder);
  member(out, "revision", list.revision);
  out.end_object();
}

template <typename Out>
void write(Out& out, const OverrideEntry& entry) {
  out.begin_object();
  member(out, "enabled", entry.enabled);
  member(out, "values", entry.values);
  out.end_object();
}

template <typename Out>
void write(Out& out, const std::map<std::string, OverrideEntry>& overrides) {
  out.begin_object();
  // std::map iterates by device id, so override keys always come out sorted.
  for (const auto& [device_id, entry] : overrides) member(out, device_id, entry);
  out.end_object();
}

template <typename Out>
void write(Out& out, const Channels& channels) {
  out.begin_object();
  member(out, "proxies", channels.proxies);
  out.end_object();
}

template <typename Out>
void write(Out& out, const Logging& logging) {
  out.begin_object();
  member(out, "retention", logging.retention);
  out.end_object();
}

template <typename Out>
void write(Out& out, const Ui& ui) {
  out.begin_object();
  member(out, "language", ui.language);
  member(out, "theme", ui.theme);
  member(out, "accent", ui.accent);
  member(out, "uiScale", ui.uiScale);
  member(out, "deviceListDensity", ui.deviceListDensity);
  member(out, "uiFont", ui.uiFont);
  member(out, "codeFont", ui.codeFont);
  out.end_object();
}

template <typename Out>
void write(Out& out, const Update& update) {
  out.begin_object();
  member(out, "autoCheck", update.autoCheck);
  member(out, "frequency", update.frequency);
  member(out, "lastCheckedAt", update.lastCheckedAt);
  out.end_object();
}

template <typename Out>
void write(Out& out, const TrayPrefs& tray) {
  out.begin_object();
  member(out, "iconStyle", tray.iconStyle);
  member(out, "closeToTray", tray.closeToTray);
  out.end_object();
}

template <typename Out>
void write(Out& out, const ExternalControl& control) {
  out.begin_object();
  member(out, "tovuEnabled", control.tovuEnabled);
  // Unlike the other optionals, an unknown lastPort leaves the key out entirely instead of writing
  // null.
  if (control.lastPort) member(out, "lastPort", *control.lastPort);
  out.end_object();
}

template <typename Out>
void write(Out& out, const WindowGeometry& geometry) {
  out.begin_object();
  member(out, "width", geometry.width);
  member(out, "height", geometry.height);
  member(out, "x", geometry.x);
  member(out, "y", geometry.y);
  out.end_object();
}

template <typename Out>
void write(Out& out, const AppConfig& config) {
  out.begin_object();
  // These calls fix the key order of the file and of the command answer.
  member(out, "schemaVersion", config.schemaVersion);
  member(out, "scrcpyDir", config.scrcpyDir);
  member(out, "devices", config.devices);
  member(out, "deviceList", config.deviceList);
  member(out, "defaults", config.defaults);
  member(out, "overrides", config.overrides);
  member(out, "migrations", config.migrations);
  member(out, "channels", config.channels);
  member(out, "logging", config.logging);
  member(out, "ui", config.ui);
  member(out, "update", config.update);
  member(out, "tray", config.tray);
  member(out, "externalControl", config.externalControl);
  // null when no window geometry has been saved.
  member(out, "window", config.window);
  out.end_object();
}

template <typename T>
ordered_json built(const T& record) {
  // A fresh builder for each record, so nothing of an earlier conversion carries over.
  JsonValueBuilder builder;
  write(builder, record);
  return builder.take();
}

}  // namespace

void to_json(ordered_json& out, const Device& device) { out = built(device); }
void to_json(ordered_json& out, const SortDirections& directions) { out = built(directions); }
void to_json(ordered_json& out, const DeviceList& list) { out = built(list); }
void to_json(ordered_json& out, const OverrideEntry& entry) { out = built(entry); }
void to_json(ordered_json& out, const Channels& channels) { out = built(channels); }
void to_json(ordered_json& out, const Logging& logging) { out = built(logging); }
void to_json(ordered_json& out, const Ui& ui) { out = built(ui); }
void to_json(ordered_json& out, const Update& update) { out = built(update); }
void to_json(ordered_json& out, const TrayPrefs& tray) { out = built(tray); }
void to_json(ordered_json& out, const ExternalControl& control) { out = built(control); }
void to_json(ordered_json& out, const WindowGeometry& geometry) { out = built(geometry); }
void to_json(ordered_json& out, const AppConfig& config) { out = built(config); }

// The same value as to_json gives, returned directly for command answers.
ordered_json respond_app_config(const AppConfig& config) { return built(config); }

std::string config_file_text(const AppConfig& config) {
  // Holds the whole text in memory, unlike write_config_file_text.
  JsonTextWriter writer;
  write(writer, config);
  return writer.take();
}

void write_config_file_text(const AppConfig& config, const std::function<void(std::string_view)>& piece) {
  // Small enough to stay in memory the process already has; large enough for few writes.
  constexpr std::size_t kPieceSize = 32 * 1024;
  JsonTextWriter writer(kPieceSize, piece);
  // Makes the same calls as config_file_text, so the streamed pieces put together give the same
  // text.
  write(writer, config);
  writer.finish();
}

}  // namespace vantrel::config
