#pragma once

#include <string>
#include <string_view>

namespace vantrel::device {

bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, putting U+FFFD in place of each maximal invalid subsequence.
std::string utf8_lossy(std::string_view bytes);

// The bytes as text between double quotes, with quotes, backslashes and control characters escaped,
// so that a peer's odd answer shows up readably in an error message.
std::string debug_quoted(std::string_view bytes);

}  // namespace vantrel::device
