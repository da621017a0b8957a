#pragma once

#include "config/app_config.hpp"

namespace vantrel::app::commands {

// The configuration `save_config` writes: the shared one with the parts the interface owns taken from
// what it sent (defaults, the overrides of configured devices only, migrations, log retention, ui,
// update, the tray preferences with the icon style normalised, and the local control switch). Devices,
// list preferences and revision, runtime directory, proxies, the remembered port and the window
// geometry stay as shared, so nothing the core keeps is lost to a stale copy of the interface's.
config::AppConfig merge_interface_config(const config::AppConfig& shared, const config::AppConfig& sent);

}  // namespace vantrel::app::commands
