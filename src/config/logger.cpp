/*
 * Keeps one process-wide DailyLogWriter, built once through call_once and published by an atomic
 * flag. Every public call goes through initialized_writer, which yields null until init_logger has
 * finished, so earlier calls do nothing. apply_log_retention_setting parses a setting, compares it
 * with the writer's current retention, and only on a change stores it, prunes and logs, in that
 * order. Exceptions from construction or formatting are swallowed here.
 */
#include "config/logger.hpp"

#include <atomic>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "config/daily_log_writer.hpp"

namespace vantrel::config {

namespace {

struct ProcessLogger {
  std::once_flag init_once;
  // Tested before any lock; set only once the writer is in place.
  std::atomic<bool> initialized{false};
  std::optional<DailyLogWriter> writer;
};

// Never torn down, so a line logged while other statics are being destroyed still finds it.
ProcessLogger& process_logger() {
  // Storage's empty destructor never destroys the union member, so the writer is still usable
  // while other statics are being torn down at exit.
  union Storage {
    ProcessLogger logger;
    Storage() : logger() {}
    ~Storage() {}
  };
  static Storage storage;
  return storage.logger;
}

DailyLogWriter* initialized_writer() {
  ProcessLogger& logger = process_logger();
  // The acquire load pairs with the release store in init_logger, so a true flag means the
  // emplaced writer is visible before it is dereferenced.
  if (!logger.initialized.load(std::memory_order_acquire)) return nullptr;
  return &*logger.writer;
}

std::string describe_retention(LogRetention retention) {
  if (!retention) return "永久保留";
  return fmt::format("保留 {} 天", *retention);
}

}  // namespace

LogRetention parse_log_retention(std::string_view setting) {
  if (setting == "30d") return 30;
  if (setting == "forever") return std::nullopt;
  return 7;
}

std::filesystem::path log_dir_path(const std::filesystem::path& base) { return base / "logs"; }

void init_logger(std::filesystem::path log_dir, LogRetention retention) noexcept {
  try {
    ProcessLogger& logger = process_logger();
    // If emplace throws, call_once leaves the flag unset, so a later init_logger may try again;
    // initialized stays false meanwhile.
    std::call_once(logger.init_once, [&] {
      logger.writer.emplace(std::move(log_dir), retention);
      logger.initialized.store(true, std::memory_order_release);
    });
  } catch (...) {
    // Without a writer the program runs without log files.
  }
}

bool logger_initialized() noexcept { return initialized_writer() != nullptr; }

LogRetention logger_retention() noexcept {
  if (const DailyLogWriter* writer = initialized_writer()) return writer->retention();
  // "7d" matches neither "30d" nor "forever", so it parses to 7.
  return parse_log_retention("7d");
}

void set_logger_retention(LogRetention retention) noexcept {
  if (DailyLogWriter* writer = initialized_writer()) writer->set_retention(retention);
}

void run_log_retention() noexcept {
  if (DailyLogWriter* writer = initialized_writer()) writer->run_retention();
}

bool apply_log_retention_setting(std::string_view setting) noexcept {
  DailyLogWriter* writer = initialized_writer();
  if (writer == nullptr) return false;
  const LogRetention retention = parse_log_retention(setting);
  // An unchanged retention returns false without pruning or logging. For example, "7d" gives false
  // while the writer already keeps 7 days.
  if (retention == writer->retention()) return false;
  writer->set_retention(retention);
  writer->run_retention();
  try {
    log_info("app", fmt::format("日志保留策略改为「{}」", describe_retention(retention)));
  } catch (...) {
  }
  return true;
}

void emit_log_line(LogLevel level, std::string_view target, std::string_view message) noexcept {
  if (DailyLogWriter* writer = initialized_writer()) writer->write_line(level, target, message);
}

void log_info(std::string_view target, std::string_view message) noexcept {
  emit_log_line(LogLevel::Info, target, message);
}
void log_warn(std::string_view target, std::string_view message) noexcept {
  emit_log_line(LogLevel::Warn, target, message);
}
void log_error(std::string_view target, std::string_view message) noexcept {
  emit_log_line(LogLevel::Error, target, message);
}

}  // namespace vantrel::config
