#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::options {

// The number an option text stands for: "" is 0; "0x" or "0X" followed by an unsigned 64-bit
// hexadecimal integer (a "+" may lead it); otherwise a decimal number with optional sign, fraction and
// exponent ("+5", ".5" and "5." included). Anything else, and a decimal too large for a double, has no
// number; a decimal too small for one reads as 0. Never depends on the locale.
std::optional<double> parse_number_text(std::string_view text);

// The shortest decimal text that reads back to the same number, never with an exponent: 50 gives "50",
// 0.5 gives "0.5", 1e21 gives "1000000000000000000000", 5e-7 gives "0.0000005". Never depends on the
// locale.
std::string format_option_number(double number);

}  // namespace vantrel::options
