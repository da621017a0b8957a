#pragma once

#include <string_view>
#include <vector>

namespace vantrel::platform {

// True for the code points of Unicode's White_Space property.
bool is_unicode_whitespace(char32_t code_point);

// The UTF-8 text without White_Space code points at either end. Invalid bytes count as non-space.
std::string_view trim_unicode_whitespace(std::string_view text);

// The words of the UTF-8 text between runs of White_Space code points.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

}  // namespace vantrel::platform
