#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "options/option_types.hpp"

namespace vantrel::options {

// The value of a key in a group of an options object; null when the group is absent or not an object,
// or the key is absent.
const OptionsJson* find_option(const OptionsJson& options, std::string_view group, std::string_view key);

// The text form of a value: "" when absent or null, a text trimmed, "true"/"false", a number (whole
// or not) in the shortest decimal form of its double without exponent, a list as the text forms of its elements joined by ",", an
// object as "[object Object]".
std::string option_value_text(const OptionsJson* value);

// A JSON number as it is; anything else read from its text form; nothing when that gives no number.
// Absent reads as 0.
std::optional<double> option_value_number(const OptionsJson* value);

// The number of an option: option_value_number, or 0 when there is none.
double option_number(const OptionsJson* value);

// A switch is on only when its value is exactly true.
bool is_switch_on(const OptionsJson* value);

// Absent, null, or a text that is empty after trimming.
bool is_blank_value(const OptionsJson* value);

}  // namespace vantrel::options
