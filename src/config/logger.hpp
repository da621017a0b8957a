#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel::config {

enum class LogLevel { Info, Warn, Error };

// Number of days to keep; nullopt keeps every file.
using LogRetention = std::optional<std::int64_t>;

// "30d" keeps 30 days, "forever" keeps everything, any other text 7 days.
LogRetention parse_log_retention(std::string_view setting);
std::filesystem::path log_dir_path(const std::filesystem::path& base);

// The process-wide daily log. Until init_logger has run every line is dropped; a second init_logger is
// ignored. Nothing here ever fails toward its caller.
void init_logger(std::filesystem::path log_dir, LogRetention retention) noexcept;
bool logger_initialized() noexcept;
// The default of 7 days before initialisation.
LogRetention logger_retention() noexcept;
// Ignored before initialisation.
void set_logger_retention(LogRetention retention) noexcept;
// Deletes the day files that have left the retention window, counted from today's local date.
void run_log_retention() noexcept;
// For a saved retention setting: when the logger is initialised and the setting gives another retention,
// stores it, prunes at once and logs the change. True when the retention changed.
bool apply_log_retention_setting(std::string_view setting) noexcept;

void emit_log_line(LogLevel level, std::string_view target, std::string_view message) noexcept;
void log_info(std::string_view target, std::string_view message) noexcept;
void log_warn(std::string_view target, std::string_view message) noexcept;
void log_error(std::string_view target, std::string_view message) noexcept;

}  // namespace vantrel::config
