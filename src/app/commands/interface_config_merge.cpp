/*
 * Builds the configuration save_config writes by starting from a clone of the shared configuration
 * and copying over only the parts the interface owns.
 */
#include "app/commands/interface_config_merge.hpp"

#include <algorithm>

#include "config/config_normalize.hpp"

namespace vantrel::app::commands {

config::AppConfig merge_interface_config(const config::AppConfig& shared, const config::AppConfig& sent) {
  config::AppConfig next = config::clone_config(shared);
  next.defaults = sent.defaults;
  // Cleared first, so overrides are replaced rather than merged with the shared ones.
  next.overrides.clear();
  for (const auto& [id, entry] : sent.overrides) {
    // An override is kept only if its id names a shared device. With sent overrides {a, z} and
    // shared devices {a, b}, only a survives.
    const bool configured = std::any_of(shared.devices.begin(), shared.devices.end(),
                                        [&id](const config::Device& device) { return device.id == id; });
    if (configured) next.overrides.emplace(id, entry);
  }
  next.migrations = sent.migrations;
  next.logging.retention = sent.logging.retention;
  next.ui = sent.ui;
  next.update = sent.update;
  next.tray.iconStyle = sent.tray.iconStyle;
  config::normalize_tray_icon_style(next.tray.iconStyle);
  next.tray.closeToTray = sent.tray.closeToTray;
  next.externalControl.tovuEnabled = sent.externalControl.tovuEnabled;
  return next;
}

}  // namespace vantrel::app::commands
