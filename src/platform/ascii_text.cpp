/*
 * Lowercases only the ASCII letters A to Z; every other byte, UTF-8 bytes included, is copied
 * unchanged.
 */
#include "platform/ascii_text.hpp"

#include <algorithm>

namespace vantrel::platform {

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

}  // namespace vantrel::platform
