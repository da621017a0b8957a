#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "config/logger.hpp"
#include "platform/clock.hpp"

namespace vantrel::config {

// A local calendar day, as named by a day file.
struct LogDate {
  std::int32_t year = 1970;
  std::uint32_t month = 1;
  std::uint32_t day = 1;

  bool operator==(const LogDate&) const = default;
};

std::string_view log_level_text(LogLevel level);
LogDate log_date_of(const platform::LocalTime& time);

// "2025-03-07"
std::string format_log_date(const LogDate& date);
// "2025-03-07 09:05:02.041 [INFO] [app] message\n": always one line, with the target and the message as
// printable_text makes them (control characters escaped, invalid UTF-8 replaced).
std::string format_log_line(const platform::LocalTime& time, LogLevel level, std::string_view target,
                            std::string_view message);
// "2025-03-07.log"
std::string log_file_name(const LogDate& date);

// Days since 1970-01-01 in the proleptic Gregorian calendar (negative before it).
std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day);
// The value of a text made only of ASCII digits; nothing for an empty text or a value above 32 bits.
std::optional<std::uint32_t> parse_all_digits(std::string_view text);
// The date of a day file ("YYYY-MM-DD.log" naming a real calendar day); nothing for any other name.
std::optional<LogDate> parse_day_file_name(std::string_view file_name);
// True when a day file of that date has left the retention window counted back from today.
bool day_file_expired(const LogDate& file_date, const LogDate& today, LogRetention retention);

// Deletes the expired day files in the directory. Every error is ignored; other entries stay.
void prune_old_logs(const std::filesystem::path& directory, const LogDate& today, LogRetention retention);

// Appends lines to one file per local day in a directory, flushing after every line, and prunes old day
// files whenever it opens a day's file. Never reports an error; a line that cannot be written is dropped
// and the next one tries again. Safe to call from any thread.
class DailyLogWriter {
 public:
  using LocalClock = std::function<platform::LocalTime()>;

  DailyLogWriter(std::filesystem::path directory, LogRetention retention,
                 LocalClock clock = platform::local_time_now);
  ~DailyLogWriter();
  DailyLogWriter(const DailyLogWriter&) = delete;
  DailyLogWriter& operator=(const DailyLogWriter&) = delete;

  void write_line(LogLevel level, std::string_view target, std::string_view message) noexcept;
  // Prunes against today's date and the current retention.
  void run_retention() noexcept;

  LogRetention retention() const noexcept;
  void set_retention(LogRetention retention) noexcept;
  const std::filesystem::path& directory() const noexcept { return directory_; }

 private:
  class DayFile;

  void write_locked(const LogDate& date, std::string_view line);

  const std::filesystem::path directory_;
  const LocalClock clock_;
  // Read without the lock, replaced by one store; kKeepForever stands for "no limit".
  std::atomic<std::int64_t> retention_days_;
  std::mutex mutex_;
  std::unique_ptr<DayFile> open_file_;
};

}  // namespace vantrel::config
