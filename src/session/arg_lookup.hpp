#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::session {

// Flag lookups in a scrcpy argument list. Every comparison is exact and case-sensitive; a flag matches an
// element equal to it or beginning with the flag and "=".

bool has_arg(std::span<const std::string> args, std::string_view flag);

// At the first element that matches: the element after it (exact form; nothing when it is the last) or
// the text after the "=".
std::optional<std::string> arg_str_value(std::span<const std::string> args, std::string_view flag);

// The value found like arg_str_value, read as an unsigned 32-bit decimal number without trimming.
std::optional<std::uint32_t> arg_u32_value(std::span<const std::string> args, std::string_view flag);

// Every element split at white space, in order: "--max-size 1024" as one element gives two tokens.
std::vector<std::string> split_arg_tokens(std::span<const std::string> args);

// Decimal digits only, fitting 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view text);

// The number of the ASCII digits at the start of the text ("1080," gives 1080); nothing when the text
// does not begin with a digit or the digits do not fit 32 bits.
std::optional<std::uint32_t> parse_leading_u32(std::string_view text);

}  // namespace vantrel::session
