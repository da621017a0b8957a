/*
 * Places scrcpy mirror windows in a grid over the desktop work area. place_window first checks
 * whether the display system forbids placement, then whether the arguments give --window-x or
 * --window-y. Otherwise it estimates the window's size from the arguments and the probed display
 * (content_size, then window_size_of_tokens), turns that size and the frame metrics into a grid
 * step, and takes the lowest slot not in use. When the grid is full it reuses the lowest used
 * slot. placement_args turns the result into scrcpy arguments, placement_note into a log line, and
 * mirror_window_size gives the size estimate alone.
 */
#include "session/window_slots.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "platform/unicode_space.hpp"
#include "session/arg_lookup.hpp"

namespace vantrel::session {
namespace {

// Space between neighbouring windows, and between the grid and the work area's top-left corner;
// grid_count also takes it off the extent once.
constexpr std::int64_t kGap = 8;
// Taken off the work area's width and height before an unsized picture is shrunk to fit it.
constexpr std::int64_t kShrinkMargin = 16;
// The window size when the picture's size is unknown and no --window-width / --window-height is
// given.
constexpr std::int64_t kFallbackWindowWidth = 480;
constexpr std::int64_t kFallbackWindowHeight = 900;

// Prefix of every note placement_note writes.
constexpr std::string_view kNotePrefix = "[窗口排列] ";
constexpr std::string_view kSlotReusedNote =
    "屏幕空间不足以容纳全部窗口：已复用窗口位置，部分投屏窗口可能相互重叠。可在「窗口」页调小 --window-width / "
    "--window-height，或为该设备指定 --window-x / --window-y。";
constexpr std::string_view kUserSkipReason = "该设备已指定 --window-x / --window-y";
constexpr std::string_view kPlatformSkipReason = "当前显示协议不允许应用指定窗口位置，窗口位置由系统决定";

// Clamps to the 32-bit range so sizes and positions computed in 64 bits fit the int32 fields of
// WindowSize and WindowPlacement.
std::int32_t saturate_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

// Half away from zero, saturating at the 32-bit limits; not-a-number gives 0. A size is at least 1.
std::int64_t round_size(double value) {
  std::int64_t rounded = 0;
  if (!std::isnan(value)) {
    const double limited = std::clamp(std::round(value), static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                      static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    rounded = static_cast<std::int64_t>(limited);
  }
  return std::max<std::int64_t>(rounded, 1);
}

struct Size {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The first two pieces of text split at any of the separators, trimmed and read as positive numbers.
std::optional<Size> two_positive_numbers(std::string_view text, std::string_view separators) {
  // With no separator there is no pair, so "1920" alone gives nothing. Text after a second
  // separator is ignored, so "1920x1080x5" reads as 1920 by 1080 and a crop "800:600:0:0" as 800
  // by 600.
  const std::size_t first_end = text.find_first_of(separators);
  if (first_end == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(first_end + 1);
  const std::string_view first = text.substr(0, first_end);
  const std::string_view second = rest.substr(0, rest.find_first_of(separators));
  const auto width = parse_u32(platform::trim_unicode_whitespace(first));
  const auto height = parse_u32(platform::trim_unicode_whitespace(second));
  // A zero side, or a piece parse_u32 rejects, makes the whole pair unknown.
  if (!width || !height || *width == 0 || *height == 0) return std::nullopt;
  return Size{*width, *height};
}

// The size of the picture scrcpy will show, when the arguments and the probe tell it.
std::optional<Size> content_size(std::span<const std::string> tokens, std::optional<DisplaySize> display) {
  // Camera capture, a flexible display, or any display id other than 0 shows a picture the probe
  // does not describe, so the size stays unknown.
  const auto display_id = arg_u32_value(tokens, "--display-id");
  if (arg_str_value(tokens, "--video-source") == "camera" || has_arg(tokens, "--flex-display") ||
      (display_id && *display_id != 0)) {
    return std::nullopt;
  }

  std::optional<Size> content;
  if (display) content = Size{display->width, display->height};
  // A --new-display value like "1920x1080/420" replaces the probed size with the part before '/';
  // a value without a readable size keeps the probed one.
  if (const auto new_display = arg_str_value(tokens, "--new-display")) {
    const std::string_view value = *new_display;
    if (auto size = two_positive_numbers(value.substr(0, value.find('/')), "xX")) content = size;
  }
  // Crop, rotation and the size limit only reshape a size that is already known.
  if (!content) return std::nullopt;

  if (const auto crop = arg_str_value(tokens, "--crop")) {
    if (auto size = two_positive_numbers(*crop, ":")) content = size;
  }
  const auto angle = arg_str_value(tokens, "--angle");
  // A quarter turn swaps the sides; any other angle leaves them as they are.
  if (angle == "90" || angle == "270") std::swap(content->width, content->height);

  // -m is read only when --max-size is absent.
  auto max_size = arg_u32_value(tokens, "--max-size");
  if (!max_size) max_size = arg_u32_value(tokens, "-m");
  const std::int64_t larger = std::max(content->width, content->height);
  // The longer side is brought down to the limit with the aspect kept: 1080 x 2400 with --max-size
  // 1024 scales by 1024/2400, giving 461 x 1024. A limit of 0, or one at least the longer side,
  // changes nothing.
  if (max_size && *max_size > 0 && larger > *max_size) {
    const double scale = static_cast<double>(*max_size) / static_cast<double>(larger);
    content->width = round_size(static_cast<double>(content->width) * scale);
    content->height = round_size(static_cast<double>(content->height) * scale);
  }

  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  // A size past the 32-bit range is treated as unknown, which keeps the later int32 conversions
  // exact.
  if (content->width <= 0 || content->height <= 0 || content->width > kMax || content->height > kMax) {
    return std::nullopt;
  }
  return content;
}

Size window_size_of_tokens(std::span<const std::string> tokens, std::optional<DisplaySize> display,
                           const WorkArea& area) {
  const std::optional<Size> content = content_size(tokens, display);
  const std::int64_t requested_width = arg_u32_value(tokens, "--window-width").value_or(0);
  const std::int64_t requested_height = arg_u32_value(tokens, "--window-height").value_or(0);

  // Without a picture size, each explicit side stands alone and a missing side takes the 480 x 900
  // fallback.
  if (!content) {
    return {requested_width > 0 ? saturate_i32(requested_width) : kFallbackWindowWidth,
            requested_height > 0 ? saturate_i32(requested_height) : kFallbackWindowHeight};
  }

  const double aspect = static_cast<double>(content->width) / static_cast<double>(content->height);
  std::optional<Size> box;
  // With one explicit side, the box's other side follows the picture's aspect; with both sides
  // given, the box is used as it is.
  if (requested_width > 0 && requested_height > 0) {
    box = Size{requested_width, requested_height};
  } else if (requested_width > 0) {
    box = Size{requested_width, round_size(static_cast<double>(requested_width) / aspect)};
  } else if (requested_height > 0) {
    box = Size{round_size(static_cast<double>(requested_height) * aspect), requested_height};
  }
  if (box) {
    // The window fits inside the box with the picture's aspect. A 1080 x 2400 picture (aspect
    // 0.45) in a 600 x 600 box becomes 270 x 600. A width of 400 alone gives the box 400 x 889 and
    // the window 400 x 889.
    const std::int64_t width = std::min(round_size(static_cast<double>(box->height) * aspect), box->width);
    const std::int64_t height = std::min(round_size(static_cast<double>(width) / aspect), box->height);
    return {width, height};
  }

  // Without explicit sides, a picture larger than the work area less the margin is shrunk by the
  // tighter ratio. A 1080 x 2400 picture in a 1920 x 1080 area must fit 1904 x 1064, so the scale
  // is 1064/2400 and the window is 479 x 1064. A picture that fits, or an area too small to leave
  // room, keeps the picture's own size.
  const std::int64_t available_width = std::int64_t{area.width} - kShrinkMargin;
  const std::int64_t available_height = std::int64_t{area.height} - kShrinkMargin;
  if (available_width > 0 && available_height > 0 &&
      (content->width > available_width || content->height > available_height)) {
    const double scale = std::min(static_cast<double>(available_width) / static_cast<double>(content->width),
                                  static_cast<double>(available_height) / static_cast<double>(content->height));
    return {round_size(static_cast<double>(content->width) * scale),
            round_size(static_cast<double>(content->height) * scale)};
  }
  return *content;
}

// How many window steps fit along an extent after the leading gap, never fewer than one; a step of
// zero or less also counts as one.
std::int64_t grid_count(std::int64_t extent, std::int64_t step) {
  if (step <= 0) return 1;
  return std::max<std::int64_t>((extent - kGap) / step, 1);
}

}  // namespace

bool display_forbids_placement(const DisplayEnvironment& env) {
  if (env.xdg_session_type) {
    const std::string_view type = platform::trim_unicode_whitespace(*env.xdg_session_type);
    constexpr std::string_view kWayland = "wayland";
    // Only the ASCII letters of the trimmed value are folded to lower case, so "Wayland" and "
    // WAYLAND " both match.
    if (type.size() == kWayland.size() &&
        std::equal(type.begin(), type.end(), kWayland.begin(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        })) {
      return true;
    }
  }
  // A WAYLAND_DISPLAY of whitespace alone counts as unset.
  return env.wayland_display && !platform::trim_unicode_whitespace(*env.wayland_display).empty();
}

std::string_view arrange_skip_name(ArrangeSkip skip) {
  return skip == ArrangeSkip::User ? "user" : "platform";
}

bool needs_display_probe(const std::set<std::uint32_t>& used_slots, bool placement_forbidden) {
  return !placement_forbidden && !used_slots.empty();
}

WorkArea resolve_work_area(std::optional<WorkArea> queried, std::optional<WorkArea> primary_monitor) {
  if (queried) return *queried;
  if (primary_monitor) return *primary_monitor;
  return kFallbackWorkArea;
}

WindowSize mirror_window_size(std::span<const std::string> args, std::optional<DisplaySize> display,
                              const WorkArea& area) {
  // Uses the same estimate place_window uses, saturated into WindowSize's 32-bit sides.
  const Size size = window_size_of_tokens(split_arg_tokens(args), display, area);
  return {saturate_i32(size.width), saturate_i32(size.height)};
}

WindowPlacement place_window(const PlacementInput& input) {
  WindowPlacement placement;
  // The platform ban is checked before the arguments, so a Wayland session reports Platform even
  // when --window-x is given.
  if (input.placement_forbidden) {
    placement.arrangeSkip = ArrangeSkip::Platform;
    return placement;
  }
  const std::vector<std::string> tokens = split_arg_tokens(input.args);
  // Either coordinate alone is enough to leave the window where the arguments put it.
  if (has_arg(tokens, "--window-x") || has_arg(tokens, "--window-y")) {
    placement.arrangeSkip = ArrangeSkip::User;
    return placement;
  }

  const WorkArea& area = input.work_area;
  const Size window = window_size_of_tokens(tokens, input.display, area);

  // One grid cell holds the content, the frame and padded border on both sides, the caption above,
  // and one gap.
  const std::int64_t border_x = std::int64_t{input.frame.frame_x} + input.frame.padded_border;
  const std::int64_t border_y = std::int64_t{input.frame.frame_y} + input.frame.padded_border;
  const std::int64_t caption = input.frame.caption;
  const std::int64_t step_x = window.width + 2 * border_x + kGap;
  const std::int64_t step_y = window.height + 2 * border_y + caption + kGap;
  // For example, a 479-wide window with border_x 8 steps 503 pixels, and (1920 - 8) / 503 gives 3
  // columns.
  const std::int64_t columns = grid_count(area.width, step_x);
  const std::int64_t rows = grid_count(area.height, step_y);
  const std::int64_t capacity = columns * rows;

  // Only as many slots as are in use can be taken, so this ends after at most used_slots.size() + 1 turns.
  std::int64_t slot = 0;
  while (slot < capacity && input.used_slots.contains(static_cast<std::uint32_t>(slot))) ++slot;
  // Every grid slot is in use here, so used_slots is not empty and its smallest entry is 0; that
  // slot is shared, and slotReused makes placement_note warn.
  if (slot >= capacity) {
    slot = *input.used_slots.begin();
    placement.slotReused = true;
  }

  placement.arranged = true;
  placement.slot = static_cast<std::uint32_t>(slot);
  // Slots fill row by row, so with 3 columns slot 4 sits one step right and one step down from
  // slot 0. The border and caption are added so the frame's outer edge, not the content, starts
  // one gap in from the work area.
  placement.x = saturate_i32(area.left + border_x + kGap + (slot % columns) * step_x);
  placement.y = saturate_i32(area.top + border_y + caption + kGap + (slot / columns) * step_y);
  return placement;
}

std::vector<std::string> placement_args(const WindowPlacement& placement) {
  // Nothing unless the window was arranged and both coordinates are set.
  if (!placement.arranged || !placement.x || !placement.y) return {};
  return {fmt::format("--window-x={}", *placement.x), fmt::format("--window-y={}", *placement.y)};
}

std::optional<PlacementNote> placement_note(const WindowPlacement& placement) {
  if (placement.arranged) {
    // A window in a free slot gets no note; only a shared slot warns.
    if (!placement.slotReused) return std::nullopt;
    return PlacementNote{config::LogLevel::Warn, fmt::format("{}{}", kNotePrefix, kSlotReusedNote)};
  }
  // Any skip other than Platform, including no skip at all, is reported with the user-position
  // reason.
  const std::string_view reason =
      placement.arrangeSkip == ArrangeSkip::Platform ? kPlatformSkipReason : kUserSkipReason;
  return PlacementNote{config::LogLevel::Info, fmt::format("{}{}，未参与自动排列", kNotePrefix, reason)};
}

}  // namespace vantrel::session
