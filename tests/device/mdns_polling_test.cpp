/*
 * Tests poll_mdns_services with a scripted clock and a scripted query that share one `now`. Time
 * moves only through recorded pauses and each poll's cost, so poll counts and pause lengths are
 * exact. The tests cover polling between pauses up to the window's deadline, gathering services
 * over polls keeping the first per address, and filtering by a predicate. They also cover failing
 * only when no poll succeeded, and ending early on cancel, a caller's done predicate or a stop
 * request.
 */
#include "device/mdns_polling.hpp"

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::device {
namespace {

using namespace std::chrono_literals;
using Kind = MdnsServiceKind;
using Answer = std::expected<std::vector<MdnsService>, std::string>;

// A clock that only moves when the loop pauses or a poll takes time.
struct ScriptedPolls {
  // This starts at the clock's zero point and is moved only by pause and poll_cost.
  std::chrono::steady_clock::time_point now{};
  std::vector<std::chrono::milliseconds> pauses;
  std::deque<Answer> answers;  // the last one repeats
  std::chrono::milliseconds poll_cost{0};
  std::function<void()> during_poll;
  int polls = 0;

  // Both lambdas capture this, so the ScriptedPolls must outlive the polling and the query built
  // from it. The pause ignores its stop token and just records the duration and advances the
  // clock.
  MdnsPolling polling(std::chrono::milliseconds window) {
    MdnsPolling p;
    p.window = window;
    p.clock.now = [this] { return now; };
    p.clock.pause = [this](std::chrono::milliseconds d, std::stop_token) {
      pauses.push_back(d);
      now += d;
    };
    return p;
  }

  MdnsQuery query() {
    return [this]() -> Answer {
      ++polls;
      now += poll_cost;
      if (during_poll) during_poll();
      // With no scripted answers each poll succeeds with nothing found.
      if (answers.empty()) return std::vector<MdnsService>{};
      Answer answer = answers.front();
      if (answers.size() > 1) answers.pop_front();
      return answer;
    };
  }
};

bool keep_all(const MdnsService&) { return true; }

MdnsService svc(Kind kind, std::string ip, std::uint16_t port) { return {"i", kind, std::move(ip), port}; }

TEST(MdnsPolling, PollsEveryPauseAndOnceMoreAtTheDeadline) {
  ScriptedPolls script;
  std::atomic<bool> cancel = false;
  ASSERT_TRUE(poll_mdns_services(script.query(), keep_all, script.polling(6s), cancel).has_value());
  // With a 6 s window, polls run at 0, 300, …, 6000 ms: 20 pauses of 300 ms and 21 polls.
  EXPECT_EQ(script.polls, 21);
  EXPECT_EQ(script.pauses, std::vector<std::chrono::milliseconds>(20, 300ms));

  ScriptedPolls uneven;
  ASSERT_TRUE(poll_mdns_services(uneven.query(), keep_all, uneven.polling(1000ms), cancel).has_value());
  // With a 1000 ms window, polls run at 0, 300, 600 and 900 ms. The last pause is cut to 100 ms so
  // the fifth poll lands exactly on the deadline.
  EXPECT_EQ(uneven.pauses, (std::vector<std::chrono::milliseconds>{300ms, 300ms, 300ms, 100ms}));
  EXPECT_EQ(uneven.polls, 5);
}

TEST(MdnsPolling, APollThatStartedBeforeTheDeadlineIsTheLast) {
  ScriptedPolls script;
  script.poll_cost = 1500ms;
  std::atomic<bool> cancel = false;
  // The first poll ends at 1500 ms and a 300 ms pause reaches 1800 ms. The second poll starts
  // before the 2000 ms deadline and ends at 3300 ms, after which nothing more runs.
  ASSERT_TRUE(poll_mdns_services(script.query(), keep_all, script.polling(2s), cancel).has_value());
  EXPECT_EQ(script.polls, 2);
  EXPECT_EQ(script.pauses, std::vector<std::chrono::milliseconds>{300ms});
}

TEST(MdnsPolling, GathersOverPollsKeepingTheFirstServiceOfAnAddress) {
  ScriptedPolls script;
  script.answers = {
      std::vector<MdnsService>{svc(Kind::Connect, "192.168.1.5", 5555), svc(Kind::Pairing, "192.168.1.5", 4000)},
      std::vector<MdnsService>{svc(Kind::Adb, "192.168.1.5", 5555), svc(Kind::Adb, "192.168.1.6", 5555)},
      std::vector<MdnsService>{},
  };
  std::atomic<bool> cancel = false;
  const auto found = poll_mdns_services(
      script.query(), [](const MdnsService& s) { return s.kind != Kind::Pairing; }, script.polling(1s), cancel);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(services_in_order(*found), (std::vector<MdnsService>{svc(Kind::Connect, "192.168.1.5", 5555),
                                                                 svc(Kind::Adb, "192.168.1.6", 5555)}));
}

TEST(MdnsPolling, FailsWithTheLastErrorOnlyWhenNoPollSucceeded) {
  ScriptedPolls failing;
  // The last error repeats, so every poll fails and the result carries the error seen last.
  failing.answers = {std::unexpected("first"), std::unexpected("second"), std::unexpected("last")};
  std::atomic<bool> cancel = false;
  const auto failed = poll_mdns_services(failing.query(), keep_all, failing.polling(1s), cancel);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "last");

  ScriptedPolls recovering;
  // One successful poll, even an empty one, is enough for success despite the failures around it.
  recovering.answers = {std::unexpected("first"), std::vector<MdnsService>{}, std::unexpected("later")};
  const auto recovered = poll_mdns_services(recovering.query(), keep_all, recovering.polling(1s), cancel);
  ASSERT_TRUE(recovered.has_value());
  EXPECT_TRUE(recovered->empty());
}

TEST(MdnsPolling, CancelEndsAfterThePollAsASuccessWithWhatWasFound) {
  std::atomic<bool> cancel = false;
  ScriptedPolls script;
  script.answers = {std::unexpected("adb not there")};
  // The cancel is set during the first poll, which fails. The result is still an empty success
  // after exactly one poll.
  script.during_poll = [&] { cancel.store(true); };
  const auto found = poll_mdns_services(script.query(), keep_all, script.polling(6s), cancel);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->empty());
  EXPECT_EQ(script.polls, 1);
}

TEST(MdnsPolling, EndsOnceTheCallerHasWhatItNeeds) {
  std::atomic<bool> cancel = false;
  ScriptedPolls script;
  script.answers = {std::vector<MdnsService>{}, std::vector<MdnsService>{svc(Kind::Connect, "10.0.0.2", 37000)}};
  // The done predicate sees the gathered map after each poll. The first poll finds nothing and the
  // second finds one service, so polling stops at two polls.
  const auto found = poll_mdns_services(script.query(), keep_all, script.polling(6s), cancel,
                                        [](const MdnsServiceMap& services) { return !services.empty(); });
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size(), 1u);
  EXPECT_EQ(script.polls, 2);
}

TEST(MdnsPolling, StopRequestEndsThePolling) {
  std::stop_source stop;
  std::atomic<bool> cancel = false;
  ScriptedPolls script;
  script.during_poll = [&] { stop.request_stop(); };
  // {} leaves out the done predicate so that the stop token can be passed.
  EXPECT_TRUE(poll_mdns_services(script.query(), keep_all, script.polling(6s), cancel, {}, stop.get_token())
                  .has_value());
  EXPECT_EQ(script.polls, 1);
}

TEST(MdnsPolling, RealPauseReturnsAtOnceOnStop) {
  std::stop_source stop;
  stop.request_stop();
  const auto started = std::chrono::steady_clock::now();
  // The stop is requested before the call, so a pause that honours it returns at once instead of
  // waiting an hour.
  PollClock::pause_unless_stopped(1h, stop.get_token());
  // Only catches a pause that ignores the stop; the bound is far above any scheduling delay.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1min);
}

}  // namespace
}  // namespace vantrel::device
