#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/logger.hpp"
#include "platform/window_frame_metrics.hpp"

namespace vantrel::session {

// A desktop rectangle in screen pixels.
struct WorkArea {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool operator==(const WorkArea&) const = default;
};

// Used when neither the work area nor the primary monitor can be read.
inline constexpr WorkArea kFallbackWorkArea{0, 0, 1920, 1080};

// A device display as the probe reports it, already turned to its current rotation.
struct DisplaySize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const DisplaySize&) const = default;
};

// The variables that reveal a Wayland session; nullopt when unset or not valid UTF-8.
struct DisplayEnvironment {
  std::optional<std::string> xdg_session_type;
  std::optional<std::string> wayland_display;
};

// Wayland lets no application place its windows: XDG_SESSION_TYPE is "wayland" (trimmed, any ASCII case)
// or WAYLAND_DISPLAY is not blank.
bool display_forbids_placement(const DisplayEnvironment& env);

enum class ArrangeSkip {
  User,      // the arguments place the window themselves
  Platform,  // the display system decides
};

// "user" or "platform".
std::string_view arrange_skip_name(ArrangeSkip skip);

struct WindowPlacement {
  bool arranged = false;
  std::optional<ArrangeSkip> arrangeSkip;
  std::optional<std::uint32_t> slot;
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  bool slotReused = false;

  bool operator==(const WindowPlacement&) const = default;
};

// Everything the placement depends on, gathered by the session start.
struct PlacementInput {
  std::set<std::uint32_t> used_slots;  // of the running, placed sessions
  bool placement_forbidden = false;    // display_forbids_placement
  std::optional<DisplaySize> display;  // the probe's answer, when it ran and succeeded
  WorkArea work_area = kFallbackWorkArea;
  platform::WindowFrameMetrics frame = platform::kWindowFrameMetrics;
  std::span<const std::string> args;   // the session's scrcpy arguments
};

// The display probe is worth its adb call only when another placed window is open: slot 0 sits at the
// same place whatever the window size.
bool needs_display_probe(const std::set<std::uint32_t>& used_slots, bool placement_forbidden);

// The queried work area; else the primary monitor's area; else kFallbackWorkArea.
WorkArea resolve_work_area(std::optional<WorkArea> queried, std::optional<WorkArea> primary_monitor);

struct WindowSize {
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool operator==(const WindowSize&) const = default;
};

// The size the mirror window will take: the picture's size as the arguments (virtual display, crop,
// rotation, maximum size) and the probed display make it, fitted into an explicit window size or shrunk
// to the work area; 480 x 900 (or the explicit sides) when the picture's size is unknown.
WindowSize mirror_window_size(std::span<const std::string> args, std::optional<DisplaySize> display,
                              const WorkArea& area);

// The slot and position of a new mirror window in a grid over the work area, or why it is not placed.
WindowPlacement place_window(const PlacementInput& input);

// "--window-x=X" and "--window-y=Y" for a placed window; nothing otherwise.
std::vector<std::string> placement_args(const WindowPlacement& placement);

// The line the session start adds to the session log about the placement; none for a window placed in a
// free slot.
struct PlacementNote {
  config::LogLevel level = config::LogLevel::Info;
  std::string text;
};
std::optional<PlacementNote> placement_note(const WindowPlacement& placement);

}  // namespace vantrel::session
