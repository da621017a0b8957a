#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>

#include "platform/environment.hpp"
#include "session/window_slots.hpp"

namespace vantrel::session {

// The display size in the output of the device's "dumpsys display" line: the width and height after
// "real ", swapped when "rotation " is followed by 1 or 3. Nothing when the output does not tell it.
std::optional<DisplaySize> parse_display_probe(std::string_view output);

// Asks the device through the runtime's adb (at most 10 s, ended at once by stop); nothing when the run
// or the output fails.
std::optional<DisplaySize> probe_display_size(const std::filesystem::path& adb_program,
                                              std::string_view connection_id,
                                              const platform::Environment& environment, std::stop_token stop = {});

}  // namespace vantrel::session
