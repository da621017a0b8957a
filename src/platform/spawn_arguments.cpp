/*
 * Scans spawn arguments for embedded NUL bytes and, at the first, builds an EINVAL error text
 * naming its 1-based position.
 */
#include "platform/spawn_arguments.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "platform/file_io.hpp"

namespace vantrel::platform {

std::optional<std::string> refused_spawn_argument(std::span<const std::string> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].contains('\0')) {
      return fmt::format("{} (argument {} contains a NUL byte)", error_text(EINVAL), i + 1);
    }
  }
  return std::nullopt;
}

}  // namespace vantrel::platform
