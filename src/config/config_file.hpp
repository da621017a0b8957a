#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "config/app_config.hpp"
#include "platform/app_paths.hpp"

namespace vantrel::config {

// "config.json" in the application-data directory, or that directory's failure text ("unknown path").
std::expected<std::filesystem::path, std::string> config_file_path(const platform::AppLocation& location);
std::filesystem::path config_file_path_in(const std::filesystem::path& app_data_dir);

// The configuration of the file at `path`, read leniently and normalised. A missing file is created
// with the factory configuration, which is returned. A file that cannot be read or parsed gives the error
// text and is left as it is. Writes no log lines.
std::expected<AppConfig, std::string> load_config(const std::filesystem::path& path);

// Reads and normalises an existing file; never writes.
std::expected<AppConfig, std::string> read_config_file(const std::filesystem::path& path);

// Writes the whole configuration through a temporary file (see write_file_atomically). When the file it
// replaces does not load (the one a failed start-up left alone, or one broken since), that file is first
// kept beside it as "<name>.broken-<milliseconds since 1970>" with a WARN line under "config"; if it cannot
// be kept the write fails, so nothing of the user's file is ever lost.
std::expected<void, std::string> write_config_file(const std::filesystem::path& target, const AppConfig& config);

// config_file_path, then write_config_file. On failure logs ERROR "写入配置失败：{}" under "config"
// and gives the failure text.
std::expected<void, std::string> persist_config(const platform::AppLocation& location, const AppConfig& config);

}  // namespace vantrel::config
