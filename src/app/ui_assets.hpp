#pragma once

#include <span>

#include "shell/embedded_assets.hpp"

namespace vantrel::app {

// The interface's build output, compressed at build time (generated source).
std::span<const shell::EmbeddedAsset> embedded_ui_assets();

}  // namespace vantrel::app
