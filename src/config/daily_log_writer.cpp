/*
 * Writes log lines into one file per local day and deletes day files that have left the retention
 * window. write_line formats a line outside the lock, then write_locked reopens the day's file
 * whenever the date changes, pruning at each opening, and DayFile buffers and flushes the line.
 * Day file names are parsed back into checked dates and compared as day numbers.
 */
#include "config/daily_log_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "platform/printable_text.hpp"

namespace vantrel::config {

namespace {

// Stored in the atomic to mean no limit, so a retention of exactly this many days reads back as
// unlimited.
constexpr std::int64_t kKeepForever = std::numeric_limits<std::int64_t>::max();
constexpr std::string_view kDayFileSuffix = ".log";

std::int64_t encode_retention(LogRetention retention) { return retention ? *retention : kKeepForever; }

LogRetention decode_retention(std::int64_t days) {
  if (days == kKeepForever) return std::nullopt;
  return days;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 and 2025 are not.
bool is_leap_year(std::uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::uint32_t days_in_month(std::uint32_t year, std::uint32_t month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return is_leap_year(year) ? 29 : 28;
    default:
      return 31;
  }
}

std::int64_t day_number(const LogDate& date) { return days_from_civil(date.year, date.month, date.day); }

// Loops over partial writes and retries calls interrupted by a signal; any other error returns
// false, and bytes already written stay in the file.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

// One day's file opened for appending, behind an 8192-byte buffer.
class DailyLogWriter::DayFile {
 public:
  static std::unique_ptr<DayFile> open(const std::filesystem::path& path, const LogDate& date) {
    // O_APPEND puts every write at the current end of the file; O_CLOEXEC keeps the descriptor
    // from programs started by exec; 0666 is reduced by the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<DayFile>(fd, date);
  }

  DayFile(int fd, const LogDate& date) : fd_(fd), date_(date) {}

  // Pending bytes are flushed before closing; a failure here is ignored.
  ~DayFile() {
    flush();
    ::close(fd_);
  }
  DayFile(const DayFile&) = delete;
  DayFile& operator=(const DayFile&) = delete;

  const LogDate& date() const { return date_; }

  // Text that would overflow the buffer flushes it first, and text larger than the whole buffer
  // then goes straight to the file: with 8000 bytes used, a 300-byte line is copied into the
  // emptied buffer, a 9000-byte line is written directly.
  bool write(std::string_view text) {
    if (used_ + text.size() > buffer_.size()) {
      if (!flush()) return false;
      if (text.size() > buffer_.size()) return write_all(fd_, text.data(), text.size());
    }
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
    return true;
  }

  // Whatever could not be written is dropped, so a failed line never comes back later.
  bool flush() {
    if (used_ == 0) return true;
    const bool ok = write_all(fd_, buffer_.data(), used_);
    used_ = 0;
    return ok;
  }

 private:
  int fd_;
  LogDate date_;
  std::array<char, 8192> buffer_{};
  std::size_t used_ = 0;
};

std::string_view log_level_text(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "INFO";
    case LogLevel::Warn:
      return "WARN";
    case LogLevel::Error:
      return "ERROR";
  }
  return "INFO";
}

LogDate log_date_of(const platform::LocalTime& time) {
  return LogDate{time.year, static_cast<std::uint32_t>(time.month), static_cast<std::uint32_t>(time.day)};
}

std::string format_log_date(const LogDate& date) {
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::string format_log_line(const platform::LocalTime& time, LogLevel level, std::string_view target,
                            std::string_view message) {
  // Outside text (names, answers, output) reaches the log inside many messages; escaping it here, for
  // every line, keeps a line break or a terminal control in it from forging or hiding a line.
  return fmt::format("{} {:02}:{:02}:{:02}.{:03} [{}] [{}] {}\n", format_log_date(log_date_of(time)),
                     time.hour, time.minute, time.second, time.millisecond, log_level_text(level),
                     platform::printable_text(target), platform::printable_text(message));
}

std::string log_file_name(const LogDate& date) {
  return format_log_date(date) + std::string(kDayFileSuffix);
}

// Counts whole 400-year eras of 146097 days plus the day within the era, shifted so 1970-01-01 is
// zero: that date gives year 1969, era 4, year_of_era 369, day_of_year 306, day_of_era 135080, and
// 4 * 146097 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day) {
  // Years start in March so that the leap day is the last day of its year.
  year -= month <= 2 ? 1 : 0;
  // Floor division: year -1 falls in era -1, not era 0, so year_of_era stays within 0..399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t month_from_march = month > 2 ? month - 3 : month + 9;
  // Days before the month's first day in a March-based year: March gives 0, April (153 + 2) / 5 =
  // 31.
  const std::int64_t day_of_year = (153 * month_from_march + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

std::optional<std::uint32_t> parse_all_digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit accumulator never overflows and "4294967296" is
    // refused.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<LogDate> parse_day_file_name(std::string_view file_name) {
  if (!file_name.ends_with(kDayFileSuffix)) return std::nullopt;
  const std::string_view stem = file_name.substr(0, file_name.size() - kDayFileSuffix.size());
  // Requires exactly "YYYY-MM-DD": "2025-3-07.log" has a 9-character stem and is refused.
  if (stem.size() != 10 || stem[4] != '-' || stem[7] != '-') return std::nullopt;
  const auto year = parse_all_digits(stem.substr(0, 4));
  const auto month = parse_all_digits(stem.substr(5, 2));
  const auto day = parse_all_digits(stem.substr(8, 2));
  if (!year || !month || !day) return std::nullopt;
  if (*month < 1 || *month > 12) return std::nullopt;
  // Rejects days past the month's end, so "2025-02-29.log" is not a day file while
  // "2024-02-29.log" is.
  if (*day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  return LogDate{static_cast<std::int32_t>(*year), *month, *day};
}

bool day_file_expired(const LogDate& file_date, const LogDate& today, LogRetention retention) {
  if (!retention) return false;
  // With retention 7 and today 2025-03-08, a file dated 2025-03-01 is 7 days back and expires,
  // keeping today plus six earlier days; retention 0 expires today's file too.
  return day_number(today) - day_number(file_date) >= *retention;
}

void prune_old_logs(const std::filesystem::path& directory, const LogDate& today, LogRetention retention) {
  if (!retention) return;
  try {
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    // The error-code overloads end the loop at the first failure to open or advance instead of
    // throwing.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
      const std::filesystem::path& path = entries->path();
      const auto date = parse_day_file_name(path.filename().native());
      if (!date || !day_file_expired(*date, today, retention)) continue;
      // unlink, unlike filesystem::remove, leaves a directory that merely carries a day's name alone.
      ::unlink(path.c_str());
    }
  } catch (...) {
    // Pruning is best effort; an allocation failure simply ends it.
  }
}

DailyLogWriter::DailyLogWriter(std::filesystem::path directory, LogRetention retention, LocalClock clock)
    : directory_(std::move(directory)), clock_(std::move(clock)), retention_days_(encode_retention(retention)) {}

DailyLogWriter::~DailyLogWriter() = default;

LogRetention DailyLogWriter::retention() const noexcept { return decode_retention(retention_days_.load()); }

void DailyLogWriter::set_retention(LogRetention retention) noexcept {
  retention_days_.store(encode_retention(retention));
}

void DailyLogWriter::run_retention() noexcept {
  try {
    prune_old_logs(directory_, log_date_of(clock_()), retention());
  } catch (...) {
  }
}

void DailyLogWriter::write_line(LogLevel level, std::string_view target, std::string_view message) noexcept {
  try {
    // The text is built before the lock, so lines of different threads may land slightly out of order.
    const platform::LocalTime now = clock_();
    const std::string line = format_log_line(now, level, target, message);
    std::lock_guard lock(mutex_);
    // The date comes from the same timestamp as the line, so a line stamped before midnight goes
    // to that day's file even when written after.
    write_locked(log_date_of(now), line);
  } catch (...) {
    // Logging never fails toward its caller; the line is lost.
  }
}

void DailyLogWriter::write_locked(const LogDate& date, std::string_view line) {
  // A new day, a first line, or a file dropped after an error all lead here, so pruning runs on
  // each of these openings.
  if (!open_file_ || open_file_->date() != date) {
    open_file_.reset();
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (!error) open_file_ = DayFile::open(directory_ / log_file_name(date), date);
    // Runs even when the directory or file could not be made; the line is then dropped and the
    // next one retries.
    prune_old_logs(directory_, date, retention());
    if (!open_file_) return;
  }
  // After a failure the file is forgotten, so the next line opens it afresh.
  if (!open_file_->write(line) || !open_file_->flush()) open_file_.reset();
}

}  // namespace vantrel::config
