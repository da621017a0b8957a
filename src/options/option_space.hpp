#pragma once

#include <string_view>

namespace vantrel::options {

// Option texts count every Unicode White_Space code point as white space, and U+FEFF as well, which
// editors and copied text leave at the ends of values.
bool is_option_space(char32_t code_point);

// The UTF-8 text without option white space at either end. Invalid bytes count as non-space.
std::string_view trim_option_space(std::string_view text);

bool contains_option_space(std::string_view text);

// The text's first word: from its first non-space code point to the next space.
std::string_view first_option_word(std::string_view text);

}  // namespace vantrel::options
