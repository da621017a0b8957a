/*
 * Checks InstallJob's single request slot and its wake-ups: take_request hands out the pending
 * request once, a newer request overwrites an older one, and a wake-up reaches only threads
 * already in wait_for_wake and listeners still registered.
 */
#include "download/install_job.hpp"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace vantrel::download {
namespace {

using namespace std::chrono_literals;

TEST(InstallJobTest, ARequestIsTakenOnceAndALaterOneReplacesAnEarlier) {
  InstallJob job;
  EXPECT_EQ(job.take_request(), JobRequest::None);
  job.request_channel_switch();
  job.request_download_cancel();
  // The cancel replaced the earlier switch; a second take finds nothing.
  EXPECT_EQ(job.take_request(), JobRequest::Cancel);
  EXPECT_EQ(job.take_request(), JobRequest::None);
  job.request_channel_switch();
  EXPECT_EQ(job.take_request(), JobRequest::SwitchChannel);
}

TEST(InstallJobTest, AWakeUpReachesCurrentWaitersAndListenersOnly) {
  InstallJob job;
  // Nobody waits: the wake-up is not kept, but the request is.
  job.request_download_cancel();
  // The wake-up from the request before the wait is lost, so the wait runs its whole 50 ms and
  // returns false.
  EXPECT_FALSE(job.wait_for_wake(50ms));
  EXPECT_EQ(job.take_request(), JobRequest::Cancel);

  std::atomic<int> heard = 0;
  {
    auto listener = job.listen([&] { ++heard; });
    auto waiter = std::async(std::launch::async, [&] { return job.wait_for_wake(20s); });
    while (waiter.wait_for(10ms) != std::future_status::ready) job.request_channel_switch();
    EXPECT_TRUE(waiter.get());
    EXPECT_GE(heard.load(), 1);
  }
  const int before = heard.load();
  job.request_channel_switch();
  // The listener was released at the closing brace, so later requests no longer call it.
  EXPECT_EQ(heard.load(), before);
}

}  // namespace
}  // namespace vantrel::download
