#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::config {

// The two built-in download-mirror prefixes, as a new list.
std::vector<std::string> default_proxy_list();

// One configured device. Its connection id is derived (device_connection_id) and never stored.
struct Device {
  std::string id;
  std::string alias;
  std::string kind;  // "usb" or "wifi"
  std::string serial;
  std::string ip;
  std::uint16_t port = 0;
  std::optional<std::uint64_t> lastSessionStartedAt;  // milliseconds since 1970

  bool operator==(const Device&) const = default;
};

struct SortDirections {
  std::string status = "asc";
  std::string name = "asc";
  std::string lastConnected = "desc";

  bool operator==(const SortDirections&) const = default;
};

struct DeviceList {
  std::string sortMode = "manual";
  SortDirections directions;
  std::vector<std::string> manualOrder;
  // Counts changes of the device list and its preferences; never decreases, stops at the largest value.
  std::uint64_t revision = 0;

  bool operator==(const DeviceList&) const = default;
};

struct OverrideEntry {
  bool enabled = false;
  nlohmann::json values;

  bool operator==(const OverrideEntry&) const = default;
};

struct Channels {
  // Download-mirror prefixes, tried in this order after the direct link.
  std::vector<std::string> proxies = default_proxy_list();

  bool operator==(const Channels&) const = default;
};

struct Logging {
  // "7d", "30d" or "forever"; another text is kept as it is and counts as seven days.
  std::string retention = "7d";

  bool operator==(const Logging&) const = default;
};

struct Ui {
  std::string language = "system";
  std::string theme = "system";
  std::string accent = "#6366f1";
  std::string uiScale = "100";
  std::string deviceListDensity = "detailed";
  std::optional<std::string> uiFont;
  std::optional<std::string> codeFont;

  bool operator==(const Ui&) const = default;
};

struct Update {
  bool autoCheck = false;
  std::string frequency = "launch";
  std::optional<std::uint64_t> lastCheckedAt;  // milliseconds since 1970

  bool operator==(const Update&) const = default;
};

struct TrayPrefs {
  std::string iconStyle = "color";
  bool closeToTray = false;

  bool operator==(const TrayPrefs&) const = default;
};

struct ExternalControl {
  bool tovuEnabled = false;
  std::optional<std::uint16_t> lastPort;  // 1..65535 when remembered

  bool operator==(const ExternalControl&) const = default;
};

// The main window's inner size and outer position, in physical pixels.
struct WindowGeometry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;

  bool operator==(const WindowGeometry&) const = default;
};

// The persisted configuration. `defaults`, `migrations` and every override's `values` belong to the
// interface; they are kept as JSON whose objects are sorted by key.
struct AppConfig {
  std::uint32_t schemaVersion = 1;
  std::optional<std::string> scrcpyDir;
  std::vector<Device> devices;
  DeviceList deviceList;
  nlohmann::json defaults;  // null by default
  std::map<std::string, OverrideEntry> overrides;
  nlohmann::json migrations = nlohmann::json::object();
  Channels channels;
  Logging logging;
  Ui ui;
  Update update;
  TrayPrefs tray;
  ExternalControl externalControl;
  std::optional<WindowGeometry> window;

  bool operator==(const AppConfig&) const = default;
};

inline constexpr const char* kConfigFileName = "config.json";

// Factory defaults, each a fresh value equal to a default-constructed record.
AppConfig default_config();
Ui default_ui_prefs();
SortDirections default_sort_directions();
DeviceList default_device_list();
Update default_update_prefs();
TrayPrefs default_tray_prefs();
Logging default_logging_prefs();
Channels default_channels();

// A deep copy; writers change the copy and put it in place only after the file was written.
AppConfig clone_config(const AppConfig& config);

}  // namespace vantrel::config
