#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

// A code point and the number of bytes that encode it.
struct Utf8Char {
  char32_t code_point;
  std::size_t length;
};

// The code point of the well-formed sequence at `at` (no overlong forms, surrogates or values past
// U+10FFFF), or nothing.
std::optional<Utf8Char> decode_utf8_at(std::string_view bytes, std::size_t at);

bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, putting U+FFFD in place of each maximal invalid subsequence.
std::string utf8_lossy(std::string_view bytes);

// A path as text for messages and the interface: its bytes as UTF-8, invalid sequences replaced.
std::string path_text(const std::filesystem::path& path);

// The bytes as text between double quotes, with quotes, backslashes and control characters escaped,
// so that a peer's odd answer shows up readably in an error message.
std::string debug_quoted(std::string_view bytes);

}  // namespace vantrel::platform
