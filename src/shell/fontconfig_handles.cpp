/*
 * Builds a fontconfig configuration from one file alone: it creates an empty configuration, parses
 * the file, then scans its fonts, and answers an error naming the file if any step fails.
 */
#include "shell/fontconfig_handles.hpp"

#include <fmt/format.h>

namespace vantrel::shell {

std::expected<FcConfigPtr, std::string> load_fontconfig_file(const std::filesystem::path& file) {
  FcConfigPtr config(FcConfigCreate());
  const std::string name = file.string();
  if (!config || !FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(name.c_str()), FcTrue) ||
      !FcConfigBuildFonts(config.get())) {
    return std::unexpected(fmt::format("无法加载 fontconfig 配置 {}", name));
  }
  return config;
}

}  // namespace vantrel::shell
