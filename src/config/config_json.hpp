#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"

namespace vantrel::config {

// Written forms of the configuration records: members in field order, absent optionals as null except
// `lastPort`, which is left out; a device carries its computed `connectionId` last.
void to_json(nlohmann::ordered_json& out, const Device& device);
void to_json(nlohmann::ordered_json& out, const SortDirections& directions);
void to_json(nlohmann::ordered_json& out, const DeviceList& list);
void to_json(nlohmann::ordered_json& out, const OverrideEntry& entry);
void to_json(nlohmann::ordered_json& out, const Channels& channels);
void to_json(nlohmann::ordered_json& out, const Logging& logging);
void to_json(nlohmann::ordered_json& out, const Ui& ui);
void to_json(nlohmann::ordered_json& out, const Update& update);
void to_json(nlohmann::ordered_json& out, const TrayPrefs& tray);
void to_json(nlohmann::ordered_json& out, const ExternalControl& control);
void to_json(nlohmann::ordered_json& out, const WindowGeometry& geometry);
void to_json(nlohmann::ordered_json& out, const AppConfig& config);

// The configuration as a command answers it.
nlohmann::ordered_json respond_app_config(const AppConfig& config);

// The text of config.json: two-space indentation, no line break at the end. Text that is not valid
// UTF-8 is written with U+FFFD in its place rather than failing the save.
std::string config_file_text(const AppConfig& config);
// The same text handed to `piece` in order, a few tens of KiB at a time.
void write_config_file_text(const AppConfig& config, const std::function<void(std::string_view)>& piece);

}  // namespace vantrel::config
