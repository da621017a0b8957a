// Placeholder until the daily log writer lands: lines are dropped.
#include "config/logger.hpp"

namespace vantrel::config {

LogRetention parse_log_retention(std::string_view setting) {
  if (setting == "30d") return 30;
  if (setting == "forever") return std::nullopt;
  return 7;
}
std::filesystem::path log_dir_path(const std::filesystem::path& base) { return base / "logs"; }
void init_logger(std::filesystem::path, LogRetention) {}
bool logger_initialized() { return false; }
LogRetention logger_retention() { return 7; }
void set_logger_retention(LogRetention) {}
void run_log_retention() {}
void emit_log_line(LogLevel, std::string_view, std::string_view) {}
void log_info(std::string_view target, std::string_view message) { emit_log_line(LogLevel::Info, target, message); }
void log_warn(std::string_view target, std::string_view message) { emit_log_line(LogLevel::Warn, target, message); }
void log_error(std::string_view target, std::string_view message) { emit_log_line(LogLevel::Error, target, message); }

}  // namespace vantrel::config
