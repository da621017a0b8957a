#pragma once

#include <expected>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vantrel::testing {

// Writes dir/fonts.conf, a fontconfig configuration that sees only the given font files (linked into
// dir/fonts) and holds the given extra rules. Returns the file's path, or which font is missing.
std::expected<std::filesystem::path, std::string> write_fixture_font_config(
    const std::filesystem::path& dir, std::initializer_list<std::filesystem::path> font_files,
    std::string_view rules = {});

}  // namespace vantrel::testing
