#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::options {

// Splits the user's extra scrcpy arguments at white space. Single or double quotes group text (blanks
// and the other quote kind included) into one token and may make an empty one; there are no escapes,
// and a quote left open runs to the end. Every token becomes exactly one argument: no shell reads them.
std::vector<std::string> split_custom_args(std::string_view text);

}  // namespace vantrel::options
