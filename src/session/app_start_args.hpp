#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::session {

// Which device screen a session's argument list shows.
struct DisplayTarget {
  enum class Kind {
    MainDisplay,
    ExplicitDisplay,   // "--display-id" with a number above 0
    VirtualDisplay,    // a display of the session's own ("--new-display", "--flex-display")
    NoVisibleDisplay,  // the camera as video source, or no window
  };
  Kind kind = Kind::MainDisplay;
  std::int32_t display_id = 0;  // ExplicitDisplay only

  bool operator==(const DisplayTarget&) const = default;
};

// No visible display before a virtual one before an explicit "--display-id" (a signed 32-bit decimal
// above 0); anything else, a value that is no such number included, is the main display.
DisplayTarget session_display_target(std::span<const std::string> args);

// The list without any "--start-app" (with the element after it) or "--start-app=..." element, the others
// in their order, and "--start-app=" with the package at the end.
std::vector<std::string> with_start_app_arg(std::span<const std::string> args, std::string_view package);

// The arguments of a new window that starts the app: with_start_app_arg, and when that window would show
// the main display that a running session of the device already shows, a virtual display of its own
// instead ("--no-vd-destroy-content" removed, "--new-display" appended).
std::vector<std::string> new_app_window_args(std::span<const std::string> request_args, std::string_view package,
                                             bool main_display_already_shown);

}  // namespace vantrel::session
