#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"

namespace vantrel::config {

// Reads one AppConfig from JSON text, tolerating what is missing: absent sections and optional fields
// take their defaults (an absent schemaVersion reads as 0), unknown keys are skipped, a few fields accept
// a value of the wrong type. Records may be written as objects or as arrays in field order. Anything
// else fails with the reader's message and " at line L column C". Nothing is normalised here.
std::expected<AppConfig, std::string> parse_config_text(std::string_view text);

// Readers of already-parsed values (command arguments): the same field rules, messages without a
// position, no normalisation.
std::expected<AppConfig, std::string> deserialize_app_config(const nlohmann::json& value);
std::expected<Device, std::string> deserialize_device(const nlohmann::json& value);
std::expected<std::vector<Device>, std::string> deserialize_device_vec(const nlohmann::json& value);
std::expected<DeviceList, std::string> deserialize_device_list(const nlohmann::json& value);
std::expected<SortDirections, std::string> deserialize_sort_directions(const nlohmann::json& value);
std::expected<OverrideEntry, std::string> deserialize_override_entry(const nlohmann::json& value);
std::expected<Channels, std::string> deserialize_channels(const nlohmann::json& value);
std::expected<Logging, std::string> deserialize_logging_prefs(const nlohmann::json& value);
std::expected<Ui, std::string> deserialize_ui_prefs(const nlohmann::json& value);
std::expected<Update, std::string> deserialize_update_prefs(const nlohmann::json& value);
std::expected<TrayPrefs, std::string> deserialize_tray_prefs(const nlohmann::json& value);
std::expected<ExternalControl, std::string> deserialize_external_control(const nlohmann::json& value);
// null reads as no geometry.
std::expected<std::optional<WindowGeometry>, std::string> deserialize_window_geometry(const nlohmann::json& value);

// Field readers that never fail on a value's type.
// true only for the boolean true.
bool lenient_bool(const nlohmann::json& value);
// An integer 1..65535, or a text holding one (blanks around it and one leading "+" allowed).
std::optional<std::uint16_t> lenient_port(const nlohmann::json& value);
// A string as it is; anything else is absent.
std::optional<std::string> lenient_optional_string(const nlohmann::json& value);
// A string as it is; anything else is "color".
std::string lenient_icon_style(const nlohmann::json& value);

}  // namespace vantrel::config
