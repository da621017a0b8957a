#pragma once

namespace vantrel::config {

// Placeholder: the full configuration record replaces this.
struct AppConfig {};

}  // namespace vantrel::config
