#include "config/app_config.hpp"

namespace vantrel::config {

namespace {

// Public GitHub download mirrors; a mirror's address is put in front of the URL to fetch.
constexpr const char* kBuiltInMirrors[] = {"https://ghfast.top", "https://gh-proxy.com/"};

}  // namespace

std::vector<std::string> default_proxy_list() { return {std::begin(kBuiltInMirrors), std::end(kBuiltInMirrors)}; }

Ui default_ui_prefs() { return Ui{}; }

SortDirections default_sort_directions() { return SortDirections{}; }

DeviceList default_device_list() { return DeviceList{}; }

Update default_update_prefs() { return Update{}; }

TrayPrefs default_tray_prefs() { return TrayPrefs{}; }

Logging default_logging_prefs() { return Logging{}; }

Channels default_channels() { return Channels{}; }

AppConfig default_config() { return AppConfig{}; }

AppConfig clone_config(const AppConfig& config) { return config; }

}  // namespace vantrel::config
