/*
 * Builds a self-contained fontconfig setup under a test directory. Each given font is symlinked
 * into dir/fonts, then a fonts.conf is written that names only that directory, plus a cache
 * directory inside dir.
 */
#include "support/font_fixture.hpp"

#include <fstream>

namespace vantrel::testing {

std::expected<std::filesystem::path, std::string> write_fixture_font_config(
    const std::filesystem::path& dir, std::initializer_list<std::filesystem::path> font_files, std::string_view rules) {
  const std::filesystem::path fonts = dir / "fonts";
  std::filesystem::create_directories(fonts);
  for (const auto& file : font_files) {
    if (!std::filesystem::exists(file)) return std::unexpected(file.string() + " is missing; scripts/setup.sh installs it");
    // create_symlink throws if a link of that name already exists, so two font files with the same
    // file name, or a second call on the same dir, fail here.
    std::filesystem::create_symlink(file, fonts / file.filename());
  }
  const std::filesystem::path config = dir / "fonts.conf";
  // The rules are written verbatim between cachedir and the closing tag, so they must already be
  // well-formed fontconfig XML.
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << fonts.string() << "</dir><cachedir>"
                        << (dir / "cache").string() << "</cachedir>" << rules << "</fontconfig>\n";
  return config;
}

}  // namespace vantrel::testing
