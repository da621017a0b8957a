#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vantrel::local_control {

// Makes `dir` a directory that only its owner can enter: missing directories are created with mode
// 0700; an existing one must be a directory owned by this user and loses any group or other rights.
// Gives the failure's text otherwise. The service's secret files are written only into such a directory.
std::expected<void, std::string> ensure_private_directory(const std::filesystem::path& dir);

}  // namespace vantrel::local_control
