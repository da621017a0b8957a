/*
 * Tests the process-wide logger in one test that spans its whole life. Before init_logger, log
 * lines and retention calls have no effect and retention reads as seven days; after it, the first
 * initialisation wins and a second one with another directory is ignored.
 * apply_log_retention_setting returns true only when the parsed setting differs from the current
 * one, and in that case it logs an INFO line and prunes with the new window. Since the real clock
 * is used, the helpers read every day file in name order and check only the shape of each stamp.
 */
#include "config/logger.hpp"

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/daily_log_writer.hpp"
#include "platform/clock.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::config {
namespace {

namespace fs = std::filesystem;

// Every line of every day file in the directory, so a run across midnight still sees them all.
std::vector<std::string> all_lines(const fs::path& directory) {
  // Only names parse_day_file_name accepts are read, and sorting the zero-padded names puts the
  // days in date order.
  std::vector<std::string> lines;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (parse_day_file_name(entry.path().filename().string())) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  return lines;
}

fs::path day_file_days_old(const fs::path& directory, int days_old) {
  using namespace std::chrono;
  // Ages are counted from the real local date, the same date the logger will use unless midnight
  // passes during the test.
  const platform::LocalTime now = platform::local_time_now();
  const year_month_day date{sys_days{year{now.year} / month{static_cast<unsigned>(now.month)} /
                                     day{static_cast<unsigned>(now.day)}} -
                            days{days_old}};
  return directory / log_file_name({static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                                    static_cast<unsigned>(date.day())});
}

void touch(const fs::path& path) { std::ofstream(path) << "old\n"; }

void expect_line(const std::string& line, std::string_view level, std::string_view target,
                 std::string_view message) {
  const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )");
  // The 23-character stamp plus its space make the first 24 characters.
  ASSERT_GE(line.size(), 24u) << line;
  EXPECT_TRUE(std::regex_match(line.substr(0, 24), stamp)) << line;
  EXPECT_EQ(line.substr(24), fmt::format("[{}] [{}] {}", level, target, message));
}

// The logger is one per process and initialised once, so its whole life is one test.
TEST(ProcessLogger, DropsEarlyLinesThenWritesAndAppliesRetentionChanges) {
  testing::TempDir temp;
  const fs::path logs = log_dir_path(temp.path());
  EXPECT_EQ(logs, temp / "logs");
  fs::create_directories(logs);
  const fs::path ten_days_old = day_file_days_old(logs, 10);
  const fs::path forty_days_old = day_file_days_old(logs, 40);
  touch(ten_days_old);
  touch(forty_days_old);

  // Dropped; the final count of six lines shows nothing written before initialisation reached a
  // file.
  log_info("app", "before initialisation");
  set_logger_retention(std::nullopt);
  run_log_retention();
  EXPECT_FALSE(logger_initialized());
  EXPECT_FALSE(apply_log_retention_setting("forever"));
  EXPECT_EQ(logger_retention(), 7);
  EXPECT_TRUE(fs::exists(forty_days_old));

  init_logger(logs, parse_log_retention("30d"));
  // Ignored: retention stays 30, and no elsewhere directory appears.
  init_logger(temp / "elsewhere", 7);
  EXPECT_TRUE(logger_initialized());
  EXPECT_EQ(logger_retention(), 30);

  // With 30 days, the forty-day-old file goes and the ten-day-old one stays.
  run_log_retention();
  EXPECT_FALSE(fs::exists(forty_days_old));
  EXPECT_TRUE(fs::exists(ten_days_old));

  log_info("app", "应用启动 v2.7.0");
  log_warn("config", "读取配置失败，按出厂默认启动：bad json");
  log_error("device", "多行\n消息");
  // Same as the current setting, so false, with no log line and no pruning.
  EXPECT_FALSE(apply_log_retention_setting("30d"));

  // Changing to 7 both logs and prunes, which removes the ten-day-old file.
  EXPECT_TRUE(apply_log_retention_setting("7d"));
  EXPECT_EQ(logger_retention(), 7);
  EXPECT_FALSE(fs::exists(ten_days_old));

  EXPECT_TRUE(apply_log_retention_setting("forever"));
  EXPECT_EQ(logger_retention(), std::nullopt);
  // Recreated, to show that forever keeps it.
  touch(forty_days_old);
  run_log_retention();
  EXPECT_TRUE(fs::exists(forty_days_old));

  // An unknown setting parses as seven days, which differs from forever, so the call returns true
  // and logs a line.
  EXPECT_TRUE(apply_log_retention_setting("unknown"));
  EXPECT_EQ(logger_retention(), 7);

  const std::vector<std::string> lines = all_lines(logs);
  // Three explicit lines plus one for each of the three accepted retention changes.
  ASSERT_EQ(lines.size(), 6u);
  expect_line(lines[0], "INFO", "app", "应用启动 v2.7.0");
  expect_line(lines[1], "WARN", "config", "读取配置失败，按出厂默认启动：bad json");
  // One call, one line: the line break is written escaped.
  expect_line(lines[2], "ERROR", "device", "多行\\n消息");
  expect_line(lines[3], "INFO", "app", "日志保留策略改为「保留 7 天」");
  expect_line(lines[4], "INFO", "app", "日志保留策略改为「永久保留」");
  expect_line(lines[5], "INFO", "app", "日志保留策略改为「保留 7 天」");
  EXPECT_FALSE(fs::exists(temp / "elsewhere"));
}

}  // namespace
}  // namespace vantrel::config
