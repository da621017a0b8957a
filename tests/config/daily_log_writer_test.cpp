/*
 * Tests the daily log writer and the helpers it rests on: line formatting with escaping, the
 * retention setting, day counting, strict digit and day-file-name parsing, and pruning of day
 * files older than the retention window. WriterFixture hands the writer a lambda that returns the
 * fixture's own `now`, so a test moves the clock by assigning to it and the next write_line sees
 * the new time. The writer tests check several behaviours. Lines append to the file named for the
 * current local date, and the first line of a new date opens that day's file and prunes. The
 * directory is listed only when a day file is opened or run_retention is called. A failed
 * directory creation or flush loses only that one line, and lines written from several threads
 * stay whole.
 */
#include "config/daily_log_writer.hpp"

#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::config {
namespace {

namespace fs = std::filesystem;
using platform::LocalTime;
using testing::FileSizeLimit;
using testing::TempDir;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The default empty content leaves an empty file, which is all the unlimited-retention test needs
// to fill the directory with day files.
void write_file(const fs::path& path, std::string_view content = {}) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Keeps bare names in a sorted set, so checks need not depend on listing order; directories are
// listed too, which the pruning test relies on.
std::set<std::string> file_names(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// Goes through std::chrono so month ends, year ends and leap days come out right: 2024-03-05 minus
// 5 days is 2024-02-29. A negative offset moves forward, which the window test's -400 case uses to
// make a future date.
LogDate days_before(const LogDate& today, int offset) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{year{today.year} / month{today.month} / day{today.day}} - days{offset}};
  return LogDate{static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                 static_cast<unsigned>(ymd.day())};
}

// Defaults to noon, well away from either midnight.
LocalTime at(const LogDate& date, int hour = 12, int minute = 0, int second = 0, int millisecond = 0) {
  return LocalTime{date.year, static_cast<int>(date.month), static_cast<int>(date.day), hour, minute, second,
                   millisecond};
}

// A writer whose local clock the test moves by hand.
struct WriterFixture {
  // The lambda reads `now` through this, so the value the writer sees is whatever the test last
  // stored in the fixture.
  explicit WriterFixture(LogRetention retention, fs::path directory_name = "logs")
      : directory(temp / directory_name), writer(directory, retention, [this] { return now; }) {}

  // For 2025-03-07 this gives directory/2025-03-07.log.
  fs::path day_file(const LogDate& date) const { return directory / log_file_name(date); }

  TempDir temp;
  fs::path directory;
  // Starting clock; tests change single fields such as millisecond or second, or assign a whole
  // new time between writes.
  LocalTime now{2025, 3, 7, 9, 5, 2, 41};
  // Declared after temp, directory and now, so all three are initialised before the writer's
  // constructor uses them.
  DailyLogWriter writer;
};

// The layout is date, time with three-digit milliseconds, level in brackets, target in brackets, a
// space, the message and one newline.
TEST(LogLineFormat, MatchesTheFixedLayoutByteForByte) {
  struct Case {
    LocalTime time;
    LogLevel level;
    std::string target;
    std::string message;
    std::string expected;
  };
  // The second case turns CR, LF, tab, ESC and U+0085 into visible escapes. The third replaces the
  // invalid byte 0xff with U+FFFD but leaves a literal backslash-n alone. The fourth pads year 987
  // to four digits and keeps the brackets and trailing space even when the target and message are
  // empty.
  const std::vector<Case> cases = {
      {{2025, 3, 7, 9, 5, 2, 41}, LogLevel::Info, "app", "应用启动 v2.7.0",
       "2025-03-07 09:05:02.041 [INFO] [app] 应用启动 v2.7.0\n"},
      // Every line is one line: control characters of the target and the message are written escaped.
      {{2024, 12, 31, 23, 59, 59, 999}, LogLevel::Warn, "session Pixel\n7", "first\r\nsecond\tthird\x1b[2K\u0085",
       "2024-12-31 23:59:59.999 [WARN] [session Pixel\\n7] first\\r\\nsecond\\tthird\\x1b[2K\\u{85}\n"},
      {{2025, 3, 7, 9, 5, 2, 41}, LogLevel::Info, "env", "bad \xff byte and a \\n that is no line break",
       "2025-03-07 09:05:02.041 [INFO] [env] bad \uFFFD byte and a \\n that is no line break\n"},
      {{987, 1, 1, 0, 0, 0, 0}, LogLevel::Error, "", "", "0987-01-01 00:00:00.000 [ERROR] [] \n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_log_line(c.time, c.level, c.target, c.message), c.expected);
  }
  EXPECT_EQ(log_file_name({2025, 3, 7}), "2025-03-07.log");
  EXPECT_EQ(format_log_date({2025, 11, 30}), "2025-11-30");
}

// Only the exact strings "30d" and "forever" change the result. Any other text falls back to seven
// days, including case or whitespace variants and "365d". nullopt stands for keeping files
// forever.
TEST(LogRetentionSetting, OnlyThirtyDaysAndForeverDifferFromSevenDays) {
  const std::vector<std::pair<std::string, LogRetention>> cases = {
      {"7d", 7},   {"30d", 30}, {"forever", std::nullopt}, {"", 7},       {"30D", 7},
      {"365d", 7}, {" 30d", 7}, {"Forever", 7},            {"30d ", 7},   {"0d", 7},
  };
  for (const auto& [setting, expected] : cases) {
    EXPECT_EQ(parse_log_retention(setting), expected) << "setting \"" << setting << "\"";
  }
}

// Day zero is 1970-01-01. The loop checks every day from 1600 to 2400 against std::chrono, which
// covers the non-leap century years 1700, 1800 and 1900 and the leap year 2000.
TEST(CivilDays, AgreesWithTheStandardCalendarAcrossCenturies) {
  using namespace std::chrono;
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  // 30 years from 1970 with 7 leap days make 10957 days to 2000-01-01; adding 31 for January and
  // 29 for leap February gives 11017.
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  // ASSERT stops at the first mismatch, so a wrong formula reports one date instead of hundreds of
  // thousands.
  for (sys_days d = sys_days{1600y / January / 1}; d <= sys_days{2400y / December / 31}; d += days{1}) {
    const year_month_day ymd{d};
    ASSERT_EQ(days_from_civil(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                              static_cast<unsigned>(ymd.day())),
              d.time_since_epoch().count())
        << static_cast<int>(ymd.year()) << "-" << static_cast<unsigned>(ymd.month()) << "-"
        << static_cast<unsigned>(ymd.day());
  }
}

// Any number of leading zeros is accepted, so the value is limited, not the digit count:
// 4294967295 fits and 4294967296 overflows. Signs, spaces, letters and the empty string are all
// refused.
TEST(AllDigits, AcceptsOnlyAsciiDigitsWithinThirtyTwoBits) {
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
      {"0", 0u},
      {"0042", 42u},
      {"4294967295", std::numeric_limits<std::uint32_t>::max()},
      {"4294967296", std::nullopt},
      {"000000000000004294967295", std::numeric_limits<std::uint32_t>::max()},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"12a", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"\xd9\xa1", std::nullopt},  // ARABIC-INDIC DIGIT ONE
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_all_digits(text), expected) << "text \"" << text << "\"";
  }
}

// Every name lies far in the past, so exactly the day files are old enough to go.
struct DayFileNameCase {
  std::string name;
  std::optional<LogDate> date;
};

// A valid name is exactly four, two and two digits joined by hyphens, then a lower-case .log, and
// it must be a real date. 2024 and 2000 are leap years while 2023 and 1900 are not, and April has
// only 30 days.
const std::vector<DayFileNameCase> kDayFileNames = {
    {"2024-02-29.log", LogDate{2024, 2, 29}},
    {"2000-02-29.log", LogDate{2000, 2, 29}},
    {"2023-12-31.log", LogDate{2023, 12, 31}},
    {"2024-04-30.log", LogDate{2024, 4, 30}},
    {"0001-01-01.log", LogDate{1, 1, 1}},
    {"2023-02-29.log", std::nullopt},
    {"1900-02-29.log", std::nullopt},
    {"2024-13-01.log", std::nullopt},
    {"2024-00-10.log", std::nullopt},
    {"2024-01-00.log", std::nullopt},
    {"2024-04-31.log", std::nullopt},
    {"2024-01-32.log", std::nullopt},
    {"2024-1-05.log", std::nullopt},
    {"2024-01-5.log", std::nullopt},
    {"2024-01-005.log", std::nullopt},
    {"notes.log", std::nullopt},
    {"2024-01-05.LOG", std::nullopt},
    {"2024-01-05.log.bak", std::nullopt},
    {"2024-01-05", std::nullopt},
    {"x2024-01-05.log", std::nullopt},
    {"2024_01_05.log", std::nullopt},
    {"+024-01-05.log", std::nullopt},
    {"2024-+1-05.log", std::nullopt},
    {".log", std::nullopt},
};

TEST(DayFileName, RecognisesOnlyRealCalendarDays) {
  for (const DayFileNameCase& c : kDayFileNames) {
    EXPECT_EQ(parse_day_file_name(c.name), c.date) << c.name;
  }
}

// With today 2025-03-07 and seven days kept, every parseable name here is out of the window. So
// exactly the valid names must go, and unparseable names and both directories must stay.
TEST(LogPruning, DeletesOldDayFilesAndNeverTouchesOtherNames) {
  TempDir temp;
  for (const DayFileNameCase& c : kDayFileNames) write_file(temp / c.name, "x");
  fs::create_directory(temp / "2024-01-06.log.d");
  fs::create_directory(temp / "2024-01-07.log");

  prune_old_logs(temp.path(), {2025, 3, 7}, 7);

  const std::set<std::string> left = file_names(temp.path());
  EXPECT_TRUE(left.contains("2024-01-06.log.d"));
  EXPECT_TRUE(left.contains("2024-01-07.log"));  // a directory, however it is named
  for (const DayFileNameCase& c : kDayFileNames) {
    EXPECT_EQ(left.contains(c.name), !c.date.has_value()) << c.name;
  }
}

// With seven days, ages 0 to 6 stay and 7 or more go, so today plus six earlier days are kept;
// with thirty days, ages 0 to 29 stay. Future dates stay, and nullopt keeps every age.
TEST(LogPruning, KeepsTheRetentionWindowCountedInCalendarDays) {
  struct Case {
    LogDate today;
    LogRetention retention;
    int days_old;
    bool deleted;
  };
  // after_leap_day puts the window across 29 February, and new_year puts it across a year
  // boundary.
  const LogDate after_leap_day{2024, 3, 5};
  const LogDate new_year{2025, 1, 2};
  const std::vector<Case> cases = {
      {after_leap_day, 7, -400, false}, {after_leap_day, 7, -1, false}, {after_leap_day, 7, 0, false},
      {after_leap_day, 7, 5, false},    {after_leap_day, 7, 6, false},  {after_leap_day, 7, 7, true},
      {after_leap_day, 7, 8, true},     {new_year, 7, 6, false},        {new_year, 7, 7, true},
      {new_year, 30, 29, false},        {new_year, 30, 30, true},       {new_year, 30, 365, true},
      {new_year, std::nullopt, 0, false}, {new_year, std::nullopt, 30, false},
      {new_year, std::nullopt, 10000, false},
  };
  for (const Case& c : cases) {
    // A fresh directory per case, so one case's file cannot sway another.
    TempDir temp;
    const std::string name = log_file_name(days_before(c.today, c.days_old));
    write_file(temp / name, "x");
    prune_old_logs(temp.path(), c.today, c.retention);
    EXPECT_EQ(!fs::exists(temp / name), c.deleted)
        << name << " on " << format_log_date(c.today) << " keeping " << c.retention.value_or(-1) << " days";
  }
}

// A missing directory is neither an error nor created by pruning.
TEST(LogPruning, IgnoresAMissingDirectory) {
  TempDir temp;
  prune_old_logs(temp / "absent", {2025, 3, 7}, 7);
  EXPECT_FALSE(fs::exists(temp / "absent"));
}

// The nested path checks that every missing directory level is created. The two lines, 1 ms apart,
// must appear in call order.
TEST(DailyLogWriter, AppendsEachLineToTheDaysFileCreatingTheDirectory) {
  WriterFixture f(7, "data/Vantrel2/logs");
  f.writer.write_line(LogLevel::Info, "app", "应用启动 v2.7.0");
  f.now.millisecond = 42;
  f.writer.write_line(LogLevel::Error, "config", "写入配置失败：disk full");

  EXPECT_EQ(read_file(f.day_file({2025, 3, 7})),
            "2025-03-07 09:05:02.041 [INFO] [app] 应用启动 v2.7.0\n"
            "2025-03-07 09:05:02.042 [ERROR] [config] 写入配置失败：disk full\n");
}

// Opening the day file appends rather than truncates, so an earlier run's content stays ahead of
// the new line.
TEST(DailyLogWriter, KeepsWhatTheDaysFileAlreadyHolds) {
  WriterFixture f(7);
  fs::create_directories(f.directory);
  write_file(f.day_file({2025, 3, 7}), "earlier run\n");
  f.writer.write_line(LogLevel::Warn, "device", "later run");
  EXPECT_EQ(read_file(f.day_file({2025, 3, 7})), "earlier run\n2025-03-07 09:05:02.041 [WARN] [device] later run\n");
}

// On 03-07 the six-day-old file is inside the window and survives the first write. The first line
// dated 03-08 opens the new file and prunes, and by then that file is seven days old and goes. The
// earlier line stays in the 03-07 file.
TEST(DailyLogWriter, FirstLineAfterMidnightGoesToTheNewDayAndPrunes) {
  WriterFixture f(7);
  fs::create_directories(f.directory);
  const LogDate day{2025, 3, 7};
  const LogDate next_day{2025, 3, 8};
  const fs::path six_days_old = f.day_file(days_before(day, 6));
  write_file(six_days_old, "old\n");

  f.now = at(day, 23, 59, 59, 999);
  f.writer.write_line(LogLevel::Info, "app", "before midnight");
  EXPECT_TRUE(fs::exists(six_days_old));

  f.now = at(next_day, 0, 0, 0, 0);
  f.writer.write_line(LogLevel::Info, "app", "after midnight");

  EXPECT_EQ(read_file(f.day_file(day)), "2025-03-07 23:59:59.999 [INFO] [app] before midnight\n");
  EXPECT_EQ(read_file(f.day_file(next_day)), "2025-03-08 00:00:00.000 [INFO] [app] after midnight\n");
  EXPECT_FALSE(fs::exists(six_days_old));
}

// Lowering retention from 30 to 7 does not prune by itself, and neither does a second write to the
// day file already open. Only run_retention removes the ten-day-old file, and today's file stays.
TEST(DailyLogWriter, ListsTheDirectoryOnlyWhenOpeningADayFileOrApplyingRetention) {
  WriterFixture f(30);
  fs::create_directories(f.directory);
  const LogDate today = log_date_of(f.now);
  const fs::path ten_days_old = f.day_file(days_before(today, 10));
  write_file(ten_days_old, "old\n");

  f.writer.write_line(LogLevel::Info, "app", "opens the file");
  EXPECT_TRUE(fs::exists(ten_days_old));

  f.writer.set_retention(7);
  EXPECT_EQ(f.writer.retention(), 7);
  f.writer.write_line(LogLevel::Info, "app", "same day, same file");
  EXPECT_TRUE(fs::exists(ten_days_old));

  f.writer.run_retention();
  EXPECT_FALSE(fs::exists(ten_days_old));
  EXPECT_TRUE(fs::exists(f.day_file(today)));
}

// Four old files plus today's file make five, so nothing was deleted by either the write or
// run_retention.
TEST(DailyLogWriter, KeepsEverythingWhenRetentionIsUnlimited) {
  WriterFixture f(std::nullopt);
  fs::create_directories(f.directory);
  const LogDate today = log_date_of(f.now);
  for (int days_old : {1, 7, 30, 3650}) write_file(f.day_file(days_before(today, days_old)));

  f.writer.write_line(LogLevel::Info, "app", "line");
  f.writer.run_retention();

  EXPECT_EQ(file_names(f.directory).size(), 5u);
  EXPECT_EQ(f.writer.retention(), std::nullopt);
}

// A regular file sits where the log directory's parent should be, so creating the directory fails
// and the first line is lost. After the blocker is removed, the next write tries again; the file
// holds only that line, stamped at second 03.
TEST(DailyLogWriter, RetriesWhenTheDirectoryCouldNotBeCreated) {
  TempDir temp;
  const fs::path blocker = temp / "blocker";
  write_file(blocker, "a file where the directory should be");
  LocalTime now{2025, 3, 7, 9, 5, 2, 41};
  DailyLogWriter writer(blocker / "logs", 7, [&] { return now; });

  writer.write_line(LogLevel::Info, "app", "dropped");
  fs::remove(blocker);
  now.second = 3;
  writer.write_line(LogLevel::Info, "app", "kept");

  EXPECT_EQ(read_file(blocker / "logs" / "2025-03-07.log"), "2025-03-07 09:05:03.041 [INFO] [app] kept\n");
}

// While the limit is in scope, the second line cannot be stored. The file must show no fragment of
// it, and the third line, written after the limit ends, must follow the first directly.
TEST(DailyLogWriter, DropsTheLineOfAFailedFlushAndWritesTheNextOne) {
  WriterFixture f(7);
  f.writer.write_line(LogLevel::Info, "app", "first");
  const fs::path file = f.day_file({2025, 3, 7});
  {
    FileSizeLimit limit(fs::file_size(file));
    f.writer.write_line(LogLevel::Info, "app", "refused by the file system");
  }
  f.writer.write_line(LogLevel::Info, "app", "third");

  EXPECT_EQ(read_file(file),
            "2025-03-07 09:05:02.041 [INFO] [app] first\n"
            "2025-03-07 09:05:02.041 [INFO] [app] third\n");
}

// The embedded newline and fake stamp are escaped, so anyone splitting the file on newlines sees
// one ERROR line and no separate INFO entry.
TEST(DailyLogWriter, AForgedLineStaysInsideTheLineThatCarriesIt) {
  WriterFixture f(7);
  f.writer.write_line(LogLevel::Error, "env",
                      "运行环境安装失败：root/x\n2025-03-07 09:05:02.041 [INFO] [env] 运行环境已就绪\r");
  EXPECT_EQ(read_file(f.day_file({2025, 3, 7})),
            "2025-03-07 09:05:02.041 [ERROR] [env] 运行环境安装失败：root/x\\n2025-03-07 09:05:02.041 [INFO] [env] "
            "运行环境已就绪\\r\n");
}

// The jthreads join when the inner scope ends, so every write has finished before the file is
// read. Each whole line is compared with format_log_line, which catches bytes from another line
// mixed in. The map shows that each thread and index pair occurs exactly once.
TEST(DailyLogWriter, LinesFromManyThreadsStayWhole) {
  WriterFixture f(7);
  constexpr int kThreads = 4;
  constexpr int kLinesPerThread = 150;
  // Thread 0 writes lines longer than the write buffer; the others write lines that straddle its end.
  auto message = [](int thread, int line) {
    // Threads 1 to 3 pad 337, 374 and 411 bytes, so their lines differ in length and end at
    // different offsets.
    const std::size_t padding = thread == 0 ? 9000 : 300 + 37 * thread;
    return fmt::format("thread {} line {} {}", thread, line, std::string(padding, 'x'));
  };
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLinesPerThread; ++i) f.writer.write_line(LogLevel::Info, "stress", message(t, i));
      });
    }
  }

  std::istringstream lines(read_file(f.day_file({2025, 3, 7})));
  const std::regex head(R"(^2025-03-07 09:05:02\.041 \[INFO\] \[stress\] thread (\d) line (\d+) )");
  std::map<std::pair<int, int>, int> seen;
  for (std::string line; std::getline(lines, line);) {
    // The head, thread and index fit within 80 characters. Matching only that prefix keeps the
    // regex off padding thousands of bytes long and keeps failure messages short.
    const std::string start = line.substr(0, 80);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(start, match, head)) << start;
    const int thread = std::stoi(match[1]);
    const int index = std::stoi(match[2]);
    // f.now never changes in this test, so every expected line carries the same stamp.
    ASSERT_EQ(line + "\n", format_log_line(f.now, LogLevel::Info, "stress", message(thread, index))) << start;
    ++seen[{thread, index}];
  }
  // Four threads times 150 lines gives 600 distinct pairs.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLinesPerThread));
  for (const auto& [key, count] : seen) EXPECT_EQ(count, 1) << "thread " << key.first << " line " << key.second;
}

}  // namespace
}  // namespace vantrel::config
