#pragma once

#include <filesystem>

namespace vantrel::shell {

// Whether the machine has a GPU the web view could draw with: a DRM render node ("renderD…") in
// dri_dir. Without one, OpenGL is a software rasterizer.
bool has_render_node(const std::filesystem::path& dri_dir);

// On a machine without a GPU, the web process paints the page on the CPU: painting through the software
// rasterizer gives the same pixels, but keeps its compiled shaders and textures in the web process
// (about 20 MiB for a bare window, 60 to 90 MiB more for this page once its first dialog has shown).
// WebKit reads the choice from the environment its web process inherits, so this runs before any
// thread starts; a value the user set stays.
void choose_web_painting(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace vantrel::shell
