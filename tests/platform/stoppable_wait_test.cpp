#include "platform/stoppable_wait.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

// Far longer than any test runs: a wait that returns at all was ended by the stop.
constexpr auto kForever = 10min;
// Only catches a hang; never a measure of speed.
constexpr auto kHangBound = 60s;

TEST(SleepFor, RunsItsCourseWithoutAStop) {
  std::stop_source never;
  EXPECT_EQ(sleep_for(1ms, never.get_token()), WaitEnd::Elapsed);
  EXPECT_EQ(sleep_for(0ms, std::stop_token()), WaitEnd::Elapsed);
}

TEST(SleepFor, EndsWhenStopIsRequestedMeanwhileOrBefore) {
  std::stop_source stop;
  auto sleeping = std::async(std::launch::async, [&] { return sleep_for(kForever, stop.get_token()); });
  std::this_thread::sleep_for(20ms);  // usually inside the wait by now; the result is the same either way
  stop.request_stop();
  ASSERT_EQ(sleeping.wait_for(kHangBound), std::future_status::ready);
  EXPECT_EQ(sleeping.get(), WaitEnd::Stopped);

  EXPECT_EQ(sleep_for(kForever, stop.get_token()), WaitEnd::Stopped);
}

struct Pipe {
  UniqueFd read;
  UniqueFd write;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read.reset(fds[0]);
      write.reset(fds[1]);
    }
  }
};

TEST(PollUntil, TellsReadyTimedOutAndStoppedApart) {
  Pipe pipe;
  ASSERT_TRUE(pipe.read.valid());
  std::stop_source stop;
  const StopWake wake(stop.get_token());
  pollfd entry{pipe.read.get(), POLLIN, 0};

  EXPECT_EQ(poll_until(std::span(&entry, 1), wake, WaitClock::now() + 1ms), PollEnd::TimedOut);

  ASSERT_EQ(::write(pipe.write.get(), "x", 1), 1);
  EXPECT_EQ(poll_until(std::span(&entry, 1), wake, kNoDeadline), PollEnd::Ready);
  EXPECT_TRUE(entry.revents & POLLIN);

  stop.request_stop();
  EXPECT_EQ(poll_until(std::span(&entry, 1), wake, kNoDeadline), PollEnd::Stopped);
}

TEST(PollUntil, StopWakesAWaitWithoutDeadline) {
  Pipe pipe;
  ASSERT_TRUE(pipe.read.valid());
  std::stop_source stop;
  auto polling = std::async(std::launch::async, [&] {
    const StopWake wake(stop.get_token());
    pollfd entry{pipe.read.get(), POLLIN, 0};
    return poll_until(std::span(&entry, 1), wake, kNoDeadline);
  });
  std::this_thread::sleep_for(20ms);
  stop.request_stop();
  ASSERT_EQ(polling.wait_for(kHangBound), std::future_status::ready);
  EXPECT_EQ(polling.get(), PollEnd::Stopped);
}

TEST(StopWake, IsReadableOnlyAfterTheStop) {
  std::stop_source stop;
  const StopWake wake(stop.get_token());
  ASSERT_GE(wake.fd(), 0);
  pollfd entry{wake.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&entry, 1, 0), 0);
  stop.request_stop();
  EXPECT_EQ(::poll(&entry, 1, 0), 1);
  EXPECT_TRUE(wake.stop_requested());

  // A token stopped before the wake exists wakes it at once.
  const StopWake late(stop.get_token());
  pollfd late_entry{late.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&late_entry, 1, 0), 1);
}

}  // namespace
}  // namespace vantrel::platform
