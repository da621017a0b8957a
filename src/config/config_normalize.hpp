#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.hpp"

namespace vantrel::config {

// Brings a freshly loaded configuration back into its allowed values: schema version 0 becomes 1, every
// enumerated text outside its set takes its default, the accent is checked and lower-cased, font names
// are cleaned and the manual order is repaired. Devices, overrides, proxies, retention and the opaque
// members stay as read.
void normalize_config(AppConfig& config);

// Trimmed; empty or holding a control character gives absent.
std::optional<std::string> normalize_font_name(std::optional<std::string> name);

// "color", "white" and "black" stay; anything else becomes "color".
void normalize_tray_icon_style(std::string& icon_style);

// "#" and six hexadecimal digits, blanks around allowed, in lower case; anything else gives the default.
std::string normalize_accent(std::string_view accent);

// Every configured device id exactly once: the ids the stored order named (known, first occurrence), in
// that order, then the others in device order.
void repair_manual_order(AppConfig& config);

}  // namespace vantrel::config
