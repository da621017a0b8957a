/*
 * Turns a configured style word and a display scale into decoded tray icon pixels. The word picks
 * one of the built-in icon sets, and the scale sets a pixel target of 16 × scale kept within 16 to
 * 64. The row whose size is nearest that target is chosen, and its PNG is decoded through
 * gdk-pixbuf into tightly packed RGBA. tray_scale_factor supplies the scale from the primary
 * monitor and must run on the main thread.
 */
#include "shell/tray_icons.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include "config/logger.hpp"
#include "platform/main_thread_check.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/desktop_monitors.hpp"

namespace vantrel::shell {
namespace {

// The clamp limits for the target size, equal to the smallest and largest sizes of the built-in
// sets.
constexpr std::uint32_t kSmallestTarget = 16;
constexpr std::uint32_t kLargestTarget = 64;

}  // namespace

// Case matters: "White" or "BLACK" pick the colour set.
TrayIconStyle tray_icon_style_from_word(std::string_view word) {
  if (word == "white") return TrayIconStyle::White;
  if (word == "black") return TrayIconStyle::Black;
  return TrayIconStyle::Color;
}

std::string_view tray_icon_style_label(TrayIconStyle style) {
  // Color breaks out of the switch, so an enum value outside the three named ones also reaches the
  // colour label below.
  switch (style) {
    case TrayIconStyle::White: return "白色";
    case TrayIconStyle::Black: return "黑色";
    case TrayIconStyle::Color: break;
  }
  return "彩色";
}

std::uint32_t tray_icon_target_size(double scale) {
  // Examples: scale 1 gives 16, 1.25 gives 20, 1.5 gives 24, 2 gives 32 and 3 gives 48; scale 0.5
  // gives 8 and is raised to 16, scale 5 gives 80 and is lowered to 64.
  const double wanted = std::round(scale * 16.0);  // std::round takes halves away from zero
  if (!(wanted >= kSmallestTarget)) return kSmallestTarget;  // also not-a-number
  if (wanted >= kLargestTarget) return kLargestTarget;
  return static_cast<std::uint32_t>(wanted);
}

std::size_t closest_tray_icon_row(std::span<const TrayIconRow> rows, std::uint32_t target) {
  // The larger size is always subtracted from the smaller one's partner, because the unsigned
  // difference taken the other way round would wrap to a huge value.
  auto distance = [target](const TrayIconRow& row) {
    return row.size > target ? row.size - target : target - row.size;
  };
  // The strict comparison keeps the earlier row on a tie, which is the smaller one for ascending
  // rows. Example: target 18 lies 2 from both 16 and 20 and keeps 16; target 44 keeps 40 over 48.
  // With no rows the result is 0, an index that does not exist.
  std::size_t best = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (distance(rows[i]) < distance(rows[best])) best = i;
  }
  return best;
}

std::expected<TrayImage, std::string> decode_png_rgba(std::span<const unsigned char> png) {
  GError* raw_error = nullptr;
  // A loader fixed to the PNG type makes data in any other format fail the write instead of being
  // decoded.
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", &raw_error));
  GErrorPtr error(raw_error);
  if (!loader) return std::unexpected(gerror_message(error.get(), "PNG 解码器不可用"));

  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &raw_error);
  // The write's error is moved into the owning holder and raw_error cleared, so the close call
  // starts with an empty slot.
  error.reset(raw_error);
  raw_error = nullptr;
  // The loader must be closed even after a failed write.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw_error : nullptr);
  // After a failed write the close call was given no error slot, so the message returned here is
  // the write's own.
  if (!written) return std::unexpected(gerror_message(error.get(), "PNG 数据无效"));
  error.reset(raw_error);
  if (!closed) return std::unexpected(gerror_message(error.get(), "PNG 数据不完整"));

  // The loader keeps ownership of this pixbuf, so it is not wrapped in an owner; it stays valid
  // while loader is alive.
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (decoded == nullptr) return std::unexpected(std::string("PNG 数据不完整"));
  // gdk_pixbuf_add_alpha returns a new pixbuf with an alpha channel: opaque alpha added to an RGB
  // image, or a copy of one that already has alpha. FALSE means no colour is turned transparent.
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4) {
    return std::unexpected(std::string("PNG 不是 8 位 RGBA 图像"));
  }

  TrayImage image;
  image.width = gdk_pixbuf_get_width(pixbuf.get());
  image.height = gdk_pixbuf_get_height(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  // Pixbuf rows can be padded past width × 4 bytes, so each row is copied on its own to pack the
  // output tightly. Example: width 20 gives 80-byte output rows whatever the stride is.
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 4;
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  image.rgba.resize(row_bytes * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(image.rgba.data() + row_bytes * static_cast<std::size_t>(y),
                pixels + static_cast<std::ptrdiff_t>(stride) * y, row_bytes);
  }
  return image;
}

std::expected<TrayImage, std::string> load_tray_icon_from(std::span<const TrayIconRow> rows, TrayIconStyle style,
                                                          double scale) {
  const std::string_view label = tray_icon_style_label(style);
  // Empty rows are refused before choosing, since closest_tray_icon_row needs at least one row.
  if (rows.empty()) return std::unexpected(fmt::format("解码{}托盘图标失败：没有图标", label));
  const std::uint32_t target = tray_icon_target_size(scale);
  // Example: scale 1.25 asks for 20 px and takes the 20 px row; scale 2.75 asks for 44 px and, on
  // the tie, takes the 40 px row.
  const TrayIconRow& row = rows[closest_tray_icon_row(rows, target)];
  auto image = decode_png_rgba(row.png);
  if (!image) return std::unexpected(fmt::format("解码{}托盘图标失败：{}", label, image.error()));
  config::log_info("tray", fmt::format("托盘图标取 {}px 原生层（目标 {}px）", row.size, target));
  return image;
}

std::expected<TrayImage, std::string> load_tray_icon(std::string_view style_word, double scale) {
  const TrayIconStyle style = tray_icon_style_from_word(style_word);
  return load_tray_icon_from(tray_icon_rows(style), style, scale);
}

double tray_scale_factor() {
  platform::assert_main_thread();
  GdkMonitor* monitor = primary_gdk_monitor(gdk_display_get_default());
  if (monitor == nullptr) return 1.0;
  // GDK reports an integer factor; zero or a negative value falls back to 1.0.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  return scale > 0 ? static_cast<double>(scale) : 1.0;
}

}  // namespace vantrel::shell
