#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::shell {

enum class TrayIconStyle { Color, White, Black };

// "white" and "black" pick their sets (exact match); any other word picks the colour set.
TrayIconStyle tray_icon_style_from_word(std::string_view word);
// The set's name in messages: "彩色", "白色" or "黑色".
std::string_view tray_icon_style_label(TrayIconStyle style);

// One drawn size of a set: the bytes of a square 8-bit RGBA PNG of that size.
struct TrayIconRow {
  std::uint32_t size = 0;
  std::span<const unsigned char> png;
};

// The rows of a set in ascending size: 16, 20, 24, 28, 32, 36, 40, 48 and 64 pixels (built in).
std::span<const TrayIconRow> tray_icon_rows(TrayIconStyle style);

// The pixel size wanted at a scale: 16 x scale rounded (halves away from zero), kept within 16 to 64.
std::uint32_t tray_icon_target_size(double scale);
// Index of the row closest to the target; on a tie the smaller row. The rows must not be empty.
std::size_t closest_tray_icon_row(std::span<const TrayIconRow> rows, std::uint32_t target);

// Decoded pixels, 4 bytes per pixel in the order red, green, blue, alpha, rows top to bottom.
struct TrayImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  bool operator==(const TrayImage&) const = default;
};

// Decodes PNG bytes; the error is the decoder's message.
std::expected<TrayImage, std::string> decode_png_rgba(std::span<const unsigned char> png);

// The tray image for a configured style word at a scale; logs the chosen size under "tray".
// The error reads "解码{label}托盘图标失败：{decoder message}".
std::expected<TrayImage, std::string> load_tray_icon(std::string_view style_word, double scale);
// As load_tray_icon, from the given rows (labelled as the style's set).
std::expected<TrayImage, std::string> load_tray_icon_from(std::span<const TrayIconRow> rows, TrayIconStyle style,
                                                          double scale);

// The primary monitor's scale factor, or 1.0 without a display or monitor. Main thread.
double tray_scale_factor();

}  // namespace vantrel::shell
