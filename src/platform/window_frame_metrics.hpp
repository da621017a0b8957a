#pragma once

#include <cstdint>

namespace vantrel::platform {

// The decoration a window manager puts around a mirror window, in pixels. Window positions given to
// scrcpy place the client area, so the grid leaves this much room around every window.
struct WindowFrameMetrics {
  std::int32_t frame_x = 0;        // resize border, left and right
  std::int32_t frame_y = 0;        // resize border, top and bottom
  std::int32_t caption = 0;        // title bar height
  std::int32_t padded_border = 0;  // extra border added on both axes
};

// X11 window managers draw a title bar of about 30 pixels and a thin border; GTK's client-side shadows
// do not apply to scrcpy's SDL windows. Off by a few pixels only changes the spacing of the grid.
inline constexpr WindowFrameMetrics kWindowFrameMetrics{
    .frame_x = 1, .frame_y = 1, .caption = 30, .padded_border = 0};

}  // namespace vantrel::platform
