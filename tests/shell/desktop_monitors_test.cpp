#include "shell/desktop_monitors.hpp"

#include <future>

#include <gtest/gtest.h>

#include "support/dbus_test_session.hpp"
#include "support/gtk_on_xvfb.hpp"

namespace vantrel::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

// One screen of an X server of the test's own, without panels or a window manager.
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new testing::GtkOnXvfb("1920x1080x24"));

// Asks from a thread of its own while this thread runs the main loop, as the core's threads do.
template <typename Query>
auto ask_from_another_thread(Query query) {
  auto answer = std::async(std::launch::async, query);
  pump_until([&] { return answer.wait_for(0s) == std::future_status::ready; }, 10s);
  return answer.get();
}

TEST(DesktopMonitorsTest, ListsTheScreenInPhysicalPixels) {
  const auto monitors = physical_monitors(gdk_display_get_default());
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0], (state::MonitorArea{0, 0, 1920, 1080}));
}

TEST(DesktopMonitorsTest, AnswersTheWorkAreaAndPrimaryMonitorOnTheMainThread) {
  DesktopWorkArea desktop(5s);
  const auto work_area = ask_from_another_thread([&] { return desktop.query_work_area(); });
  ASSERT_TRUE(work_area.has_value()) << work_area.error();
  EXPECT_EQ(*work_area, (state::MonitorArea{0, 0, 1920, 1080}));
  const auto primary = ask_from_another_thread([&] { return desktop.query_primary_monitor(); });
  ASSERT_TRUE(primary.has_value()) << primary.error();
  EXPECT_EQ(*primary, (state::MonitorArea{0, 0, 1920, 1080}));
}

TEST(DesktopMonitorsTest, GivesUpWhenTheMainThreadDoesNotAnswerInTime) {
  DesktopWorkArea desktop(50ms);
  // This thread holds the main loop without turning it meanwhile.
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  const auto answer = std::async(std::launch::async, [&] { return desktop.query_work_area(); }).get();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "主线程未在期限内响应");
  // The late query still runs once the loop turns; it must find nothing of the caller's left to use.
  pump_until([] { return false; }, 100ms);
  g_main_context_release(nullptr);
}

}  // namespace
}  // namespace vantrel::shell
