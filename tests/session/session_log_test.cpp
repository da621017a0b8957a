#include "session/session_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session/session_output.hpp"
#include "support/log_capture.hpp"

namespace vantrel::session {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> numbered(int first, int last) {
  std::vector<std::string> lines;
  for (int i = first; i <= last; ++i) lines.push_back(fmt::format("line {}", i));
  return lines;
}

TEST(SessionLogTest, AFullLogDropsItsOldestHundredLinesBeforeTheNextOne) {
  SessionLog log;
  for (const auto& line : numbered(1, 500)) log.append(line);
  EXPECT_EQ(log.line_count(), 500u);

  log.append("line 501");
  auto expected = numbered(101, 501);
  EXPECT_EQ(log.lines(), expected);

  // The next 99 lines fill it again without another drop; the 100th drops the next hundred.
  for (const auto& line : numbered(502, 600)) log.append(line);
  EXPECT_EQ(log.line_count(), 500u);
  log.append("line 601");
  EXPECT_EQ(log.line_count(), 401u);
  EXPECT_EQ(log.lines().front(), "line 201");
}

TEST(SessionLogTest, PushedLinesLoseTrailingCarriageReturnsAndBlankLinesGoNowhere) {
  const testing::LogCapture capture;
  SessionLog log;
  const std::string target = session_log_target("Pixel 7");
  EXPECT_EQ(target, "session Pixel 7");

  struct Case {
    std::string pushed;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"   \t ", std::nullopt},
      {"\r", std::nullopt},
      {"\r\r\r", std::nullopt},
      {" \u3000 \r", std::nullopt},  // blank in any script counts
      {"  INFO: Device: Pixel\r\r", "  INFO: Device: Pixel"},
      {"a\rb", "a\rb"},  // only carriage returns at the end go
      {"x", "x"},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    push_session_log_line(log, target, config::LogLevel::Info, c.pushed);
    if (c.stored) expected.push_back(*c.stored);
  }
  EXPECT_EQ(log.lines(), expected);

  push_session_log_line(log, target, config::LogLevel::Warn, "warned");
  // The session's own log keeps the line as it came; the daily log writes its carriage return escaped.
  EXPECT_THAT(capture.lines(),
              ElementsAre("[INFO] [session Pixel 7]   INFO: Device: Pixel", "[INFO] [session Pixel 7] a\\rb",
                          "[INFO] [session Pixel 7] x", "[WARN] [session Pixel 7] warned"));
}

TEST(SessionLogTest, ClearingEmptiesTheLogAndLaterLinesAreKeptAsBefore) {
  SessionLog log;
  log.append("a");
  log.clear();
  EXPECT_TRUE(log.lines().empty());
  log.append("b");
  EXPECT_THAT(log.lines(), ElementsAre("b"));
}

// What a splitter hands over for the input, fed in pieces of the given size.
std::vector<std::string> split(std::string_view input, std::size_t piece, std::size_t limit) {
  OutputLineSplitter splitter(limit);
  std::vector<std::string> lines;
  const auto collect = [&](std::string_view line) { lines.emplace_back(line); };
  for (std::size_t at = 0; at < input.size(); at += piece) splitter.feed(input.substr(at, piece), collect);
  splitter.finish(collect);
  return lines;
}

TEST(SessionOutputTest, OutputIsSplitIntoLinesWhateverThePiecesItArrivesIn) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\r\n", {"a\r"}},  // the pusher takes off the rest
      {"last line without end", {"last line without end"}},
      {"a\n\nb", {"a", "", "b"}},  // the pusher drops the blank one
      {"", {}},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}}) {
      EXPECT_EQ(split(c.input, piece, 64), c.lines) << c.input << " in pieces of " << piece;
    }
  }
}

TEST(SessionOutputTest, ALineLongerThanTheCapIsCutThereAndItsRestDropped) {
  const std::string long_line(100, 'x');
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    EXPECT_EQ(split(long_line + "\nnext\n", piece, 16), (std::vector<std::string>{std::string(16, 'x'), "next"}));
    // Exactly at the cap it is kept whole.
    EXPECT_EQ(split(std::string(16, 'y') + "\r\nnext", piece, 16),
              (std::vector<std::string>{std::string(16, 'y'), "next"}));
    // A stream that ends inside the dropped rest hands nothing more over.
    EXPECT_EQ(split(long_line, piece, 16), (std::vector<std::string>{std::string(16, 'x')}));
  }
  // A cut never ends inside a character: "é" is two bytes and would straddle the cap.
  EXPECT_EQ(split(std::string(15, 'a') + "\xc3\xa9zzzz\n", 4096, 16), (std::vector<std::string>{std::string(15, 'a')}));
  // Longer than the reader's buffer, the line is still kept whole below the default cap.
  const std::string wide(3 * kOutputReadBytes, 'w');
  EXPECT_EQ(split(wide + "\n", kOutputReadBytes, kMaxSessionLineBytes), (std::vector<std::string>{wide}));
}

struct Pipe {
  platform::UniqueFd read;
  platform::UniqueFd write;
};

Pipe make_pipe() {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  // The writer blocks like a child's output does.
  ::fcntl(fds[1], F_SETFL, 0);
  return {platform::UniqueFd(fds[0]), platform::UniqueFd(fds[1])};
}

TEST(SessionOutputTest, InvalidUtf8IsReplacedAndReadingGoesOnToTheEnd) {
  Pipe pipe = make_pipe();
  SessionLog log;
  std::jthread reader([&](std::stop_token stop) { read_session_output(pipe.read, log, "session Pixel", stop); });
  // Far more than a pipe holds, with a bad byte in every line: the writer must never be left blocked.
  std::string chunk;
  for (int i = 0; i < 2000; ++i) chunk += fmt::format("bad \xff byte {}\n", i);
  ASSERT_FALSE(platform::write_all(pipe.write, chunk));
  ASSERT_FALSE(platform::write_all(pipe.write, "tail without newline"));
  pipe.write.reset();
  reader.join();

  const auto lines = log.lines();
  // 2001 lines through the ring: the drop at the 2001st leaves 401.
  ASSERT_EQ(lines.size(), 401u);
  EXPECT_EQ(lines.back(), "tail without newline");
  EXPECT_EQ(lines[lines.size() - 2], "bad \xef\xbf\xbd byte 1999");
}

TEST(SessionOutputTest, AStopRequestEndsAReaderWhoseWriterStaysOpen) {
  Pipe pipe = make_pipe();
  SessionLog log;
  std::jthread reader([&](std::stop_token stop) { read_session_output(pipe.read, log, "session Pixel", stop); });
  ASSERT_FALSE(platform::write_all(pipe.write, "first\n"));
  for (int i = 0; i < 500 && log.line_count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  reader.request_stop();
  reader.join();  // would hang if the reader waited for the end of the pipe
  EXPECT_THAT(log.lines(), ElementsAre("first"));
}

}  // namespace
}  // namespace vantrel::session
