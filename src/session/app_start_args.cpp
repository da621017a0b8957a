/*
 * Works out which device display a scrcpy argument list targets, and rewrites argument lists so
 * that they launch a given app. new_app_window_args chains the two steps. It judges the display on
 * the list as already rewritten by with_start_app_arg, so it sees the arguments the new window
 * will really get.
 */
#include "session/app_start_args.hpp"

#include <algorithm>
#include <charconv>

#include "session/arg_lookup.hpp"

namespace vantrel::session {
namespace {

constexpr std::string_view kStartApp = "--start-app";

// A signed decimal that fits 32 bits, with an optional "+" or "-", nothing around it.
std::optional<std::int32_t> parse_i32(std::string_view text) {
  // The leading "+" is stripped here before from_chars reads the rest, so "+7" gives 7. "+-5" is
  // refused so that a sign after the plus cannot slip through as a negative number.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow such as "2147483648" and trailing text such as "5x" both give nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

DisplayTarget session_display_target(std::span<const std::string> args) {
  using Kind = DisplayTarget::Kind;
  // The order of these tests sets the precedence: for example "--no-window" together with
  // "--new-display" is NoVisibleDisplay.
  if (arg_str_value(args, "--video-source") == "camera" || has_arg(args, "--no-window")) {
    return {Kind::NoVisibleDisplay};
  }
  if (has_arg(args, "--new-display") || has_arg(args, "--flex-display")) return {Kind::VirtualDisplay};
  if (const auto value = arg_str_value(args, "--display-id")) {
    // A value of "0", "-3" or "abc" falls through to the main display.
    if (const auto id = parse_i32(*value); id && *id > 0) return {Kind::ExplicitDisplay, *id};
  }
  return {Kind::MainDisplay};
}

std::vector<std::string> with_start_app_arg(std::span<const std::string> args, std::string_view package) {
  std::vector<std::string> result;
  result.reserve(args.size() + 1);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == kStartApp) {
      // When the bare flag is the last element, the increment ends the loop with nothing skipped
      // beyond it.
      ++i;  // its value goes with it
      continue;
    }
    if (args[i].starts_with("--start-app=")) continue;
    result.push_back(args[i]);
  }
  result.push_back(std::string(kStartApp) + "=" + std::string(package));
  return result;
}

std::vector<std::string> new_app_window_args(std::span<const std::string> request_args, std::string_view package,
                                             bool main_display_already_shown) {
  std::vector<std::string> args = with_start_app_arg(request_args, package);
  // Every "--no-vd-destroy-content" element is removed, not only the first.
  if (main_display_already_shown && session_display_target(args).kind == DisplayTarget::Kind::MainDisplay) {
    std::erase(args, "--no-vd-destroy-content");
    args.emplace_back("--new-display");
  }
  return args;
}

}  // namespace vantrel::session
