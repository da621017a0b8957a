#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel::config {

enum class LogLevel { Info, Warn, Error };

// Number of days to keep; nullopt keeps every file.
using LogRetention = std::optional<std::int64_t>;

LogRetention parse_log_retention(std::string_view setting);
std::filesystem::path log_dir_path(const std::filesystem::path& base);

// Process-wide logger. Until init_logger has run every line is dropped.
void init_logger(std::filesystem::path log_dir, LogRetention retention);
bool logger_initialized();
LogRetention logger_retention();
void set_logger_retention(LogRetention retention);
void run_log_retention();

void emit_log_line(LogLevel level, std::string_view target, std::string_view message);
void log_info(std::string_view target, std::string_view message);
void log_warn(std::string_view target, std::string_view message);
void log_error(std::string_view target, std::string_view message);

}  // namespace vantrel::config
