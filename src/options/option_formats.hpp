#pragma once

#include <string_view>

#include "options/option_table.hpp"

namespace vantrel::options {

// Whether a trimmed, non-empty option text has the shape its format asks for. Digits are ASCII only.
// kCrop: "W:H:X:Y", four digit runs, width and height above 0 (and within 64 bits).
// kNewDisplay: "WxH" with an optional "/DPI". kSize: "WxH". kColour: "#" and six hexadecimal digits.
// kPort: "P" or "START:END", each in 1..65535, END not below START.
// kNoSpace: no white space inside. kPairedQuotes: an even count of each quote character.
// kAbsolutePath: begins with "/"; scrcpy would open any other path in whatever folder it was started in.
bool matches_option_format(OptionFormat format, std::string_view text);

}  // namespace vantrel::options
