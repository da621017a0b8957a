#pragma once

#include <optional>
#include <span>
#include <string>

namespace vantrel::platform {

// Why a child cannot be given these arguments, or none. The system takes each as a C string, so one
// holding a NUL would be cut short there; the first such argument is named by its 1-based place after
// the program, since arguments are where outside text reaches a command line.
std::optional<std::string> refused_spawn_argument(std::span<const std::string> args);

}  // namespace vantrel::platform
