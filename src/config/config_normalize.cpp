/*
 * Brings a loaded AppConfig back to allowed values in place. normalize_config visits the ui,
 * update, tray and device-list members in turn, and keep_if_allowed replaces any text outside its
 * fixed set with that member's default. The accent and the two font names have their own cleaners.
 * repair_manual_order runs last and reads only the device ids and the stored order.
 */
#include "config/config_normalize.hpp"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <unordered_set>

#include "platform/unicode_space.hpp"

namespace vantrel::config {

namespace {

// The match is exact and case-sensitive, so "Dark" or " dark" is outside {"system", "dark",
// "light"} and becomes the fallback.
void keep_if_allowed(std::string& value, std::initializer_list<std::string_view> allowed, std::string_view fallback) {
  if (std::ranges::find(allowed, std::string_view(value)) == allowed.end()) value = fallback;
}

// C0 controls, DEL and the C1 controls (U+0080..U+009F, encoded as C2 80..C2 9F).
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // Works on raw bytes: a C1 control is the lead byte C2 followed by 80..9F, so U+0085 (C2 85)
    // counts. A lone C2 at the very end is not flagged.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> normalize_font_name(std::optional<std::string> name) {
  if (!name) return std::nullopt;
  // The trimmed view points into *name, so it is copied into a new string before returning.
  const std::string_view trimmed = platform::trim_unicode_whitespace(*name);
  if (trimmed.empty() || has_control_character(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

void normalize_tray_icon_style(std::string& icon_style) { keep_if_allowed(icon_style, {"color", "white", "black"}, "color"); }

std::string normalize_accent(std::string_view accent) {
  const std::string_view trimmed = platform::trim_unicode_whitespace(accent);
  // Example: " #1A2b3C " trims to 7 characters and gives "#1a2b3c", while "#abc" (size 4) or
  // "#12345g" falls back.
  const bool well_formed = trimmed.size() == 7 && trimmed.front() == '#' &&
                           std::all_of(trimmed.begin() + 1, trimmed.end(),
                                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
  // The default comes from a freshly constructed Ui, so it follows whatever Ui declares.
  if (!well_formed) return Ui{}.accent;
  std::string lowered(trimmed);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

void repair_manual_order(AppConfig& config) {
  // Views into config.devices stay valid because the devices are not touched while the order is
  // rebuilt.
  std::unordered_set<std::string_view> known;
  for (const Device& device : config.devices) known.insert(device.id);
  std::unordered_set<std::string> seen;
  std::vector<std::string> repaired;
  for (std::string& id : config.deviceList.manualOrder) {
    if (known.contains(id) && seen.insert(id).second) repaired.push_back(std::move(id));
  }
  for (const Device& device : config.devices) {
    if (seen.insert(device.id).second) repaired.push_back(device.id);
  }
  config.deviceList.manualOrder = std::move(repaired);
}

void normalize_config(AppConfig& config) {
  if (config.schemaVersion == 0) config.schemaVersion = 1;

  Ui& ui = config.ui;
  keep_if_allowed(ui.language, {"system", "zh", "en"}, "system");
  keep_if_allowed(ui.theme, {"system", "dark", "light"}, "system");
  ui.accent = normalize_accent(ui.accent);
  keep_if_allowed(ui.uiScale, {"100", "115", "130", "150"}, "100");
  keep_if_allowed(ui.deviceListDensity, {"detailed", "compact"}, "detailed");
  ui.uiFont = normalize_font_name(std::move(ui.uiFont));
  ui.codeFont = normalize_font_name(std::move(ui.codeFont));

  keep_if_allowed(config.update.frequency, {"launch", "daily", "weekly", "monthly"}, "launch");
  normalize_tray_icon_style(config.tray.iconStyle);

  DeviceList& list = config.deviceList;
  keep_if_allowed(list.sortMode, {"manual", "status", "name", "lastConnected"}, "manual");
  // Each direction falls back to its own default from a fresh SortDirections rather than one
  // shared value.
  const SortDirections fallback;
  keep_if_allowed(list.directions.status, {"asc", "desc"}, fallback.status);
  keep_if_allowed(list.directions.name, {"asc", "desc"}, fallback.name);
  keep_if_allowed(list.directions.lastConnected, {"asc", "desc"}, fallback.lastConnected);
  repair_manual_order(config);
}

}  // namespace vantrel::config
