#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vantrel::platform {

// The file of the running program, or the system's error text.
std::expected<std::filesystem::path, std::string> running_program_file();

}  // namespace vantrel::platform
