#include "session/session_stop.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include <signal.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_session.hpp"
#include "support/fake_shell.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::session {
namespace {

using namespace std::chrono_literals;
using testing::FakeSessionOptions;
using testing::start_fake_session;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Clock = std::chrono::steady_clock;

// Waits until the log holds the line (that many times), so a test acts only once the fake has set its
// signal handling up.
bool wait_for_log_line(const SessionRecord& record, std::string_view line, std::size_t times = 1,
                       std::chrono::milliseconds limit = 5s) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    const auto lines = record.log->lines();
    if (static_cast<std::size_t>(std::ranges::count(lines, line)) >= times) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

class SessionStopTest : public ::testing::Test {
 protected:
  SessionRecord start(nlohmann::json behaviour, std::string device_id = "dev-1", std::uint64_t started_at = 1000) {
    FakeSessionOptions options;
    options.device_id = std::move(device_id);
    options.started_at = started_at;
    options.behaviour = std::move(behaviour);
    SessionRecord record = start_fake_session(dir_.path(), options);
    add_session(registry_, record);
    return record;
  }

  testing::TempDir dir_;
  SessionRegistry registry_;
};

TEST_F(SessionStopTest, ASessionThatObeysTheCloseRequestEndsWithinItsGraceAndItsExitLineIsInfo) {
  const testing::LogCapture capture;
  const SessionRecord record =
      start({{"stdout", {"ready"}}, {"stayMs", -1}, {"onTerm", "exit"}, {"termExitCode", 0}});
  ASSERT_TRUE(wait_for_log_line(record, "ready"));

  const auto stopped = stop_device_sessions(registry_, "dev-1", 3s);
  ASSERT_TRUE(stopped.has_value()) << stopped.error();
  EXPECT_TRUE(*stopped);

  // Its own exit code and no WARN line: it ended on the request, not by the kill.
  EXPECT_EQ(record.exit->code(), 0);
  EXPECT_EQ(record.log->lines().back(), "[会话结束] scrcpy 已退出，退出码 0");
  EXPECT_THAT(capture.text(), HasSubstr("[INFO] [session Pixel 7] [会话结束] scrcpy 已退出，退出码 0"));
  EXPECT_THAT(capture.text(), ::testing::Not(HasSubstr("改为强制终止")));
}

TEST_F(SessionStopTest, ASessionThatIgnoresTheCloseRequestIsKilledAfterTheGraceWithCodeOne) {
  const testing::LogCapture capture;
  const SessionRecord record = start({{"stdout", {"ready"}}, {"stayMs", -1}, {"onTerm", "trap"}});
  ASSERT_TRUE(wait_for_log_line(record, "ready"));

  const auto began = Clock::now();
  const auto stopped = stop_device_sessions(registry_, "dev-1", 300ms);
  ASSERT_TRUE(stopped.has_value()) << stopped.error();
  EXPECT_GE(Clock::now() - began, 300ms) << "the grace was waited out";

  EXPECT_EQ(record.exit->code(), 1);
  EXPECT_THAT(capture.text(), HasSubstr(fmt::format("[WARN] [session] pid={} 优雅结束未在限期内生效，改为强制终止",
                                                    record.pid)));
  EXPECT_THAT(capture.text(), HasSubstr("[WARN] [session Pixel 7] [会话结束] scrcpy 已退出，退出码 1"));
}

TEST_F(SessionStopTest, TwoThreadsStoppingOneSessionBothGiveItsCode) {
  const SessionRecord record = start({{"stdout", {"ready"}}, {"stayMs", -1}, {"onTerm", "note"}});
  ASSERT_TRUE(wait_for_log_line(record, "ready"));

  std::expected<int, std::string> first = 0;
  std::expected<int, std::string> second = 0;
  {
    std::jthread a([&] { first = stop_session(*record.child, 400ms); });
    std::jthread b([&] { second = stop_session(*record.child, 400ms); });
  }
  // One kill ended it and one of them collected it; the other finds the code kept.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  // Neither recorded the exit: the callers do.
  EXPECT_TRUE(session_is_running(record));
}

// The kill misses the process: it left its process group, where only a helper of it stayed behind. Such
// a stop fails and the session goes on counting as running; the next stop tries the close request, the
// WARN line and the kill all over again.
TEST_F(SessionStopTest, AStopThatDoesNotEndTheProcessFailsAndTheNextOneTriesEverythingAgain) {
  const testing::LogCapture capture;
  const SessionRecord record = start({{"stdout", {"ready"}},
                                      {"stayMs", -1},
                                      {"onTerm", "note"},
                                      {"grandchildStayMs", 600000},
                                      {"leaveGroup", true}});
  // Whatever the test finds, neither it nor its helper outlives it. Unreaped, its pid (and so the id of
  // the group it left) cannot belong to anyone else.
  struct EndsWithTheTest {
    const SessionRecord& record;
    void end() const {
      if (record.child->poll_exit().value_or(std::nullopt)) return;
      ::kill(-static_cast<pid_t>(record.pid), SIGKILL);
      ::kill(static_cast<pid_t>(record.pid), SIGKILL);
    }
    ~EndsWithTheTest() { end(); }
  } ends_with_the_test{record};
  ASSERT_TRUE(wait_for_log_line(record, "ready"));
  const std::string warn_line =
      fmt::format("[WARN] [session] pid={} 优雅结束未在限期内生效，改为强制终止", record.pid);

  for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    const auto stopped = stop_device_sessions(registry_, "dev-1", 200ms);
    ASSERT_FALSE(stopped.has_value()) << "the session counted as stopped while its process runs";
    EXPECT_THAT(stopped.error(), ::testing::StartsWith("结束会话失败："));
    EXPECT_TRUE(session_is_running(record));
    EXPECT_TRUE(record.child->poll_exit().value_or(std::nullopt) == std::nullopt);
    EXPECT_EQ(std::ranges::count(capture.lines(), warn_line), static_cast<std::ptrdiff_t>(attempt));
    EXPECT_TRUE(wait_for_log_line(record, "SIGTERM", attempt)) << "each stop sends its own close request";
  }
  EXPECT_THAT(capture.text(), ::testing::Not(HasSubstr("[会话结束]")));

  // Once the process has really ended, the tracker's reaping records it.
  ends_with_the_test.end();
  ASSERT_TRUE(record.child->wait_exit(10s).value_or(std::nullopt).has_value());
  testing::RecordingEventSink events;
  reap_exited_sessions(registry_, events, {});
  EXPECT_FALSE(session_is_running(record));
}

TEST_F(SessionStopTest, AnEndedSessionIsNotSignalledAndGivesItsCodeAtOnce) {
  const SessionRecord record = start({{"exitCode", 3}});
  ASSERT_TRUE(record.child->wait_exit(5s).value_or(std::nullopt).has_value());
  const auto began = Clock::now();
  EXPECT_EQ(stop_session(*record.child, 2min), 3);
  // Only catches a stop that waits out the grace of an ended process; far above any scheduling delay.
  EXPECT_LT(Clock::now() - began, 1min);
}

TEST_F(SessionStopTest, AnExitIsRecordedOnceWithItsLevel) {
  const testing::LogCapture capture;
  SessionRecord record = testing::session_without_process("dev-1", 1000);
  record.alias = "Pixel 7";
  EXPECT_TRUE(record_session_exit(record, 2));
  EXPECT_FALSE(record_session_exit(record, 0));
  EXPECT_EQ(record.exit->code(), 2);
  EXPECT_THAT(record.log->lines(), ElementsAre("[会话结束] scrcpy 已退出，退出码 2"));
  EXPECT_THAT(capture.lines(), ElementsAre("[WARN] [session Pixel 7] [会话结束] scrcpy 已退出，退出码 2"));
}

TEST_F(SessionStopTest, ReapingRecordsEndedSessionsThenSendsSessionChangedAndTheStatuses) {
  testing::RecordingEventSink events;
  std::vector<std::string> order;
  const auto emit_status = [&] {
    order.emplace_back("device-status");
    events.emit("device-status", nullptr);
  };
  const SessionRecord running = start({{"stayMs", -1}}, "dev-run", 1000);
  reap_exited_sessions(registry_, events, emit_status);
  EXPECT_TRUE(events.events().empty()) << "nothing ended, nothing is sent";

  const SessionRecord ended = start({{"exitCode", 2}}, "dev-end", 2000);
  ASSERT_TRUE(ended.child->wait_exit(5s).value_or(std::nullopt).has_value());
  reap_exited_sessions(registry_, events, emit_status);
  const auto sent = events.events();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].name, "session-changed");
  EXPECT_EQ(sent[1].name, "device-status");
  EXPECT_EQ(sent[0].payload[0]["id"], ended.id);
  EXPECT_EQ(sent[0].payload[0]["exitCode"], 2);
  EXPECT_EQ(sent[0].payload[1]["running"], true);
  EXPECT_EQ(ended.exit->code(), 2);
}

TEST_F(SessionStopTest, RunningSessionsOfADeviceComeMostRecentFirst) {
  add_session(registry_, testing::session_without_process("dev-1", 1000));
  add_session(registry_, testing::session_without_process("dev-1", 2000));
  add_session(registry_, testing::session_without_process("dev-1", 3000, 0));
  add_session(registry_, testing::session_without_process("dev-2", 4000));
  const auto running = running_sessions_of_device(registry_, "dev-1");
  ASSERT_EQ(running.size(), 2u);
  EXPECT_EQ(running[0].startedAt, 2000u);
  EXPECT_EQ(running[1].startedAt, 1000u);
  EXPECT_EQ(find_running_session(registry_, "dev-1")->startedAt, 2000u);
  EXPECT_EQ(find_running_session(registry_, "dev-3"), std::nullopt);
  EXPECT_EQ(stop_device_sessions(registry_, "dev-3"), false);
}

TEST_F(SessionStopTest, StoppingEverySessionAtExitRecordsNothing) {
  const SessionRecord trapping = start({{"stdout", {"ready"}}, {"stayMs", -1}, {"onTerm", "trap"}}, "dev-1", 1000);
  const SessionRecord obeying = start({{"stdout", {"ready"}}, {"stayMs", -1}}, "dev-2", 2000);
  ASSERT_TRUE(wait_for_log_line(trapping, "ready"));
  ASSERT_TRUE(wait_for_log_line(obeying, "ready"));

  stop_all_sessions(registry_, kExitGrace);
  EXPECT_EQ(trapping.child->poll_exit().value_or(std::nullopt), 1);
  EXPECT_EQ(obeying.child->poll_exit().value_or(std::nullopt), 128 + 15);
  EXPECT_TRUE(session_is_running(trapping));
  EXPECT_TRUE(session_is_running(obeying));
}

// Three sessions that ignore the polite stop: each gets it before any is killed, so the whole exit
// costs one grace, not three.
TEST_F(SessionStopTest, StoppingManySessionsAsksThemAllBeforeKillingAny) {
  std::vector<SessionRecord> stubborn;
  for (int i = 1; i <= 3; ++i) {
    stubborn.push_back(start({{"stdout", {"ready"}}, {"stayMs", -1}, {"onTerm", "note"}}, fmt::format("dev-{}", i),
                             static_cast<std::uint64_t>(i) * 1000));
  }
  for (const SessionRecord& record : stubborn) ASSERT_TRUE(wait_for_log_line(record, "ready"));

  const testing::LogCapture capture;
  const auto kills = [&] {
    return std::ranges::count_if(capture.lines(), [](const std::string& line) {
      return line.find("改为强制终止") != std::string::npos;
    });
  };
  std::jthread stopping([this] { stop_all_sessions(registry_, 3s); });
  for (const SessionRecord& record : stubborn) ASSERT_TRUE(wait_for_log_line(record, "SIGTERM", 1, 20s));
  EXPECT_EQ(kills(), 0) << "a session was killed before the last one was asked to stop";
  stopping.join();
  EXPECT_EQ(kills(), 3);
  for (const SessionRecord& record : stubborn) {
    EXPECT_EQ(record.child->poll_exit().value_or(std::nullopt), 1);  // as a killed session is collected
    EXPECT_EQ(std::ranges::count(record.log->lines(), "SIGTERM"), 1);
  }
}

// Two stoppers of one session at once (a delete beside a disconnect): the session gets one polite stop,
// not a second one that could end a scrcpy already closing by the signal itself; both see its end.
TEST_F(SessionStopTest, ConcurrentStoppersOfOneSessionSendOnePoliteStop) {
  const SessionRecord record = start({{"stdout", {"ready"}}, {"stayMs", -1}, {"onTerm", "note"}});
  ASSERT_TRUE(wait_for_log_line(record, "ready"));
  auto first = std::async(std::launch::async, [&] { return stop_session(*record.child, 3s); });
  ASSERT_TRUE(wait_for_log_line(record, "SIGTERM"));
  auto second = std::async(std::launch::async, [&] { return stop_session(*record.child, 3s); });
  EXPECT_EQ(first.get(), 1);
  EXPECT_EQ(second.get(), 1);
  EXPECT_EQ(std::ranges::count(record.log->lines(), "SIGTERM"), 1);
}

TEST_F(SessionStopTest, FindDeviceCopiesTheDeviceWithExactlyThatId) {
  config::AppConfig settings = config::default_config();
  settings.devices.push_back(config::Device{"dev-1", "Pixel", "usb", "R58M", "", 0, std::nullopt});
  state::Guarded<config::AppConfig> config(settings);
  EXPECT_EQ(find_device(config, "dev-1")->alias, "Pixel");
  EXPECT_EQ(find_device(config, "dev-").error(), config::make_user_error("session.deviceNotFound"));
}

}  // namespace
}  // namespace vantrel::session
