#pragma once

#include <string_view>

namespace vantrel::local_control {

// Header names, auth schemes and hexadecimal digits are ASCII on the wire whatever the locale says.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
// 0 to 15 for "0"-"9", "a"-"f" and "A"-"F"; -1 for anything else.
int hex_digit_value(char c);

}  // namespace vantrel::local_control
