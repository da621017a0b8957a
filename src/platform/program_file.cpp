/*
 * Finds the running program's file by reading the /proc/self/exe link, giving the system's error
 * text when that read fails.
 */
#include "platform/program_file.hpp"

#include <system_error>

#include "platform/file_io.hpp"

namespace vantrel::platform {

std::expected<std::filesystem::path, std::string> running_program_file() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error_text(error));
  return path;
}

}  // namespace vantrel::platform
