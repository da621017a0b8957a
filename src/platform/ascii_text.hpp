#pragma once

#include <string>
#include <string_view>

namespace vantrel::platform {

// Tools and peers answer in ASCII keywords whatever the locale; these never consult it.
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::string ascii_lower(std::string_view text);

}  // namespace vantrel::platform
