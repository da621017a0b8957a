/*
 * Prepares a GTK window's icons and frame. set_window_icons asks window_icon_size for each layer's
 * pixel size at the widget's integer scale factor. It then has icon_at build a pixbuf from the
 * colour tray artwork row nearest that size, and hands the finished pixbufs to GTK in one list.
 * remove_window_frame drops the decorations and then reapplies the size it read beforehand.
 */
#include "shell/window_preparation.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "config/logger.hpp"
#include "platform/main_thread_check.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/tray_icons.hpp"

namespace vantrel::shell {

namespace {

// One requested icon: its pixel size at scale 1, and a label used only in the error text.
struct IconLayer {
  int base_size;
  const char* kind;
};
constexpr IconLayer kLayers[] = {{32, "大图标"}, {16, "小图标"}};

// The artwork drawn closest to the size, scaled to exactly that size.
std::expected<GObjectPtr<GdkPixbuf>, std::string> icon_at(std::int32_t size, const char* kind) {
  const auto failed = [&] { return std::unexpected(fmt::format("取 {}×{} 的{}层失败", size, size, kind)); };
  // A zero or negative size, which window_icon_size can return for odd scales, is refused before
  // it is cast to an unsigned row size.
  if (size <= 0) return failed();
  const auto rows = tray_icon_rows(TrayIconStyle::Color);
  if (rows.empty()) return failed();
  const auto& row = rows[closest_tray_icon_row(rows, static_cast<std::uint32_t>(size))];
  auto image = decode_png_rgba(row.png);
  if (!image) return failed();
  GBytesPtr bytes(g_bytes_new(image->rgba.data(), image->rgba.size()));
  // The pixbuf reads the decoded buffer as 8-bit RGB with alpha, each row width*4 bytes long.
  GObjectPtr<GdkPixbuf> drawn(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image->width,
                                                        image->height, image->width * 4));
  if (!drawn) return failed();
  // Artwork already at the requested size is used unscaled; otherwise, say a 48 px row for a 32 px
  // request, it is scaled bilinearly to a square.
  if (image->width == size && image->height == size) return drawn;
  GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(drawn.get(), size, size, GDK_INTERP_BILINEAR));
  if (!scaled) return failed();
  return scaled;
}

}  // namespace

std::int32_t window_icon_size(int base_size, double scale) {
  // Example: base 16 at scale 2 gives 32, and at scale 1.5 gives 24; clamping before the cast
  // keeps an out-of-range double from being converted.
  const double size = std::round(base_size * scale);
  if (std::isnan(size)) return 0;
  if (size >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (size <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(size);
}

void set_window_icons(GtkWindow* window) {
  platform::assert_main_thread();
  const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  std::vector<GObjectPtr<GdkPixbuf>> icons;
  for (const auto& layer : kLayers) {
    auto icon = icon_at(window_icon_size(layer.base_size, scale), layer.kind);
    if (!icon) {
      config::log_warn("app", fmt::format("设置窗口图标失败，沿用默认图标：{}", icon.error()));
      // The first failure stops the loop, so a failed large icon leaves no list, while a failed
      // small icon still lets the large one be set below.
      break;
    }
    icons.push_back(std::move(*icon));
  }
  if (icons.empty()) return;
  GList* list = nullptr;
  // GTK takes its own references to the icons, so freeing only the list nodes afterwards leaves
  // each pixbuf owned by the vector.
  for (auto& icon : icons) list = g_list_append(list, icon.get());
  gtk_window_set_icon_list(window, list);
  g_list_free(list);
}

void remove_window_frame(GtkWindow* window) {
  platform::assert_main_thread();
  int width = 0;
  int height = 0;
  // The size is read before the frame goes, since undecorating can change it; a zero width or
  // height is not reapplied.
  gtk_window_get_size(window, &width, &height);
  gtk_window_set_decorated(window, FALSE);
  if (width > 0 && height > 0) gtk_window_resize(window, width, height);
}

}  // namespace vantrel::shell
