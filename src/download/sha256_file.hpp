#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vantrel::download {

// The SHA-256 of a file as 64 lower-case hexadecimal digits, read from disk in 64 KiB blocks (never
// whole), or "读取下载文件失败：{}" with the system's error.
std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& file);

}  // namespace vantrel::download
