#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/option_types.hpp"

namespace vantrel::options {

// One scrcpy argument and the option it came from.
struct ArgItem {
  std::string text;
  std::string_view ref;
};

// The flag an argument sets, for finding two arguments that set the same thing: the first word up to
// its "=", when it is "-" or "--" followed by an ASCII letter; "-b" stands for "--video-bit-rate" and
// "-m" for "--max-size". Nothing for any other text. The result may view `text`.
std::optional<std::string_view> normalize_flag_name(std::string_view text);

// The texts of the items, in order, without those that set a flag that an item of a device override
// sets too, so that the device's own choice wins over the configured defaults. A dropped custom flag
// takes its value with it (the next custom token when it names no flag). Without override references
// every item stays.
std::vector<std::string> dedupe_override_flags(std::vector<ArgItem> items, const OptionRefs& override_refs);

}  // namespace vantrel::options
