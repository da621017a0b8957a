#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vantrel::download {

// The file's SHA-256 as 64 lower-case hexadecimal digits, read in 64 KiB blocks; or
// "读取下载文件失败：{}" with the system's error.
std::expected<std::string, std::string> package_sha256_hex(const std::filesystem::path& path);

}  // namespace vantrel::download
