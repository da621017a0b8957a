#include "config/config_json.hpp"

#include "config/device_list.hpp"

namespace vantrel::config {

namespace {

using nlohmann::ordered_json;

template <typename T>
ordered_json optional_value(const std::optional<T>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

}  // namespace

void to_json(ordered_json& out, const Device& device) {
  out = ordered_json::object();
  out["id"] = device.id;
  out["alias"] = device.alias;
  out["kind"] = device.kind;
  out["serial"] = device.serial;
  out["ip"] = device.ip;
  out["port"] = device.port;
  out["lastSessionStartedAt"] = optional_value(device.lastSessionStartedAt);
  out["connectionId"] = device_connection_id(device);
}

void to_json(ordered_json& out, const SortDirections& directions) {
  out = ordered_json::object();
  out["status"] = directions.status;
  out["name"] = directions.name;
  out["lastConnected"] = directions.lastConnected;
}

void to_json(ordered_json& out, const DeviceList& list) {
  out = ordered_json::object();
  out["sortMode"] = list.sortMode;
  out["directions"] = list.directions;
  out["manualOrder"] = list.manualOrder;
  out["revision"] = list.revision;
}

void to_json(ordered_json& out, const OverrideEntry& entry) {
  out = ordered_json::object();
  out["enabled"] = entry.enabled;
  out["values"] = ordered_json(entry.values);
}

void to_json(ordered_json& out, const Channels& channels) {
  out = ordered_json::object();
  out["proxies"] = channels.proxies;
}

void to_json(ordered_json& out, const Logging& logging) {
  out = ordered_json::object();
  out["retention"] = logging.retention;
}

void to_json(ordered_json& out, const Ui& ui) {
  out = ordered_json::object();
  out["language"] = ui.language;
  out["theme"] = ui.theme;
  out["accent"] = ui.accent;
  out["uiScale"] = ui.uiScale;
  out["deviceListDensity"] = ui.deviceListDensity;
  out["uiFont"] = optional_value(ui.uiFont);
  out["codeFont"] = optional_value(ui.codeFont);
}

void to_json(ordered_json& out, const Update& update) {
  out = ordered_json::object();
  out["autoCheck"] = update.autoCheck;
  out["frequency"] = update.frequency;
  out["lastCheckedAt"] = optional_value(update.lastCheckedAt);
}

void to_json(ordered_json& out, const TrayPrefs& tray) {
  out = ordered_json::object();
  out["iconStyle"] = tray.iconStyle;
  out["closeToTray"] = tray.closeToTray;
}

void to_json(ordered_json& out, const ExternalControl& control) {
  out = ordered_json::object();
  out["tovuEnabled"] = control.tovuEnabled;
  if (control.lastPort) out["lastPort"] = *control.lastPort;
}

void to_json(ordered_json& out, const WindowGeometry& geometry) {
  out = ordered_json::object();
  out["width"] = geometry.width;
  out["height"] = geometry.height;
  out["x"] = geometry.x;
  out["y"] = geometry.y;
}

void to_json(ordered_json& out, const AppConfig& config) {
  out = ordered_json::object();
  out["schemaVersion"] = config.schemaVersion;
  out["scrcpyDir"] = optional_value(config.scrcpyDir);
  out["devices"] = config.devices;
  out["deviceList"] = config.deviceList;
  out["defaults"] = ordered_json(config.defaults);
  ordered_json overrides = ordered_json::object();
  // The map's keys are unique already; appending skips the ordered map's search for an existing key.
  auto& members = overrides.get_ref<ordered_json::object_t&>();
  members.reserve(config.overrides.size());
  for (const auto& [device_id, entry] : config.overrides) members.emplace_back(device_id, ordered_json(entry));
  out["overrides"] = std::move(overrides);
  out["migrations"] = ordered_json(config.migrations);
  out["channels"] = config.channels;
  out["logging"] = config.logging;
  out["ui"] = config.ui;
  out["update"] = config.update;
  out["tray"] = config.tray;
  out["externalControl"] = config.externalControl;
  out["window"] = optional_value(config.window);
}

ordered_json respond_app_config(const AppConfig& config) { return ordered_json(config); }

std::string config_file_text(const AppConfig& config) {
  return ordered_json(config).dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace vantrel::config
