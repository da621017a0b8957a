#include "shell/drawing_policy.hpp"

#include <string_view>

#include <glib.h>

#include "platform/directory_entries.hpp"

namespace vantrel::shell {

bool has_render_node(const std::filesystem::path& dri_dir) {
  bool found = false;
  // A directory that cannot be read counts as no GPU: the software rasterizer is all there is then too.
  (void)platform::for_each_directory_entry(dri_dir, [&](const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (std::string_view(name).starts_with("renderD")) found = true;
  });
  return found;
}

void choose_web_painting(const std::filesystem::path& dri_dir) {
  if (!has_render_node(dri_dir)) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

}  // namespace vantrel::shell
