/*
 * Tests how saved window geometry is restored and recorded. plan_window_restore takes a saved
 * geometry, the monitor areas and their work areas, and returns a size plus either a kept position
 * or none, meaning centre. store_window_geometry reports whether anything changed.
 * WindowStateRecorder is driven here by a fake clock and a counted window read, so the tests can
 * show when it reads the window and when it stores geometry into the guarded config. Each recorded
 * move or resize also bumps the shared generation counter.
 */
#include "shell/window_geometry.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::shell {
namespace {

using namespace std::chrono_literals;
using config::WindowGeometry;
using state::MonitorArea;

// The fields are x, y, width and height. The large monitor sits right of the primary; the other
// sits left of it with the same size.
constexpr MonitorArea kPrimary{0, 0, 1920, 1080};
constexpr MonitorArea kLeftOfPrimary{-1920, 0, 1920, 1080};
constexpr MonitorArea kLarge{1920, 0, 3840, 2140};

TEST(WindowRestore, PlansSizeAndPositionFromTheSavedGeometry) {
  constexpr auto kMaxX = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMinX = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMaxSize = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    const char* what;
    WindowGeometry saved;
    std::vector<MonitorArea> monitors;
    RestorePlan expected;
  };
  // The size is grown to at least 1000 by 720 and kept within the largest work area. The saved
  // position is kept only when the saved rectangle overlaps some monitor, with a shared edge not
  // counting. For the last case, 10 by 10 at (1915, 1075) overlaps the primary monitor by 5 by 5
  // even though it lies below the 1040-pixel work area. The overlap therefore uses monitors and
  // the saved size, not the grown one.
  const std::vector<Case> cases = {
      {"small size grows to the minimum, position kept", {800, 600, 100, 100}, {kPrimary}, {1000, 720, WindowPosition{100, 100}}},
      {"larger size kept", {1200, 800, 50, 60}, {kPrimary}, {1200, 800, WindowPosition{50, 60}}},
      {"only touching the right edge: centred", {1200, 800, 1920, 100}, {kPrimary}, {1200, 800, std::nullopt}},
      {"only touching the bottom edge: centred", {1200, 800, 100, 1080}, {kPrimary}, {1200, 800, std::nullopt}},
      {"only touching the top edge: centred", {1200, 800, 100, -800}, {kPrimary}, {1200, 800, std::nullopt}},
      {"partly left of the monitor still overlaps", {1200, 800, -500, 100}, {kPrimary}, {1200, 800, WindowPosition{-500, 100}}},
      {"on a monitor left of the primary", {1200, 800, -1800, 40}, {kPrimary, kLeftOfPrimary}, {1200, 800, WindowPosition{-1800, 40}}},
      {"left of the only monitor: centred", {1200, 800, -1800, 40}, {kPrimary}, {1200, 800, std::nullopt}},
      {"no monitors listed: centred", {1200, 800, 10, 10}, {}, {1200, 800, std::nullopt}},
      {"extreme values do not overflow", {kMaxSize, kMaxSize, kMaxX, kMaxX}, {kPrimary}, {1920, 1040, std::nullopt}},
      {"a span over the whole range overlaps", {kMaxSize, kMaxSize, kMinX, kMinX}, {kPrimary}, {1920, 1040, WindowPosition{kMinX, kMinX}}},
      {"a huge size shrinks to the work area", {100000, 100000, 0, 0}, {kPrimary}, {1920, 1040, WindowPosition{0, 0}}},
      {"a size fitting the work area is kept", {1920, 1040, 0, 0}, {kPrimary}, {1920, 1040, WindowPosition{0, 0}}},
      {"the largest work area bounds it, whichever monitor it is on", {5000, 5000, -1800, 40}, {kPrimary, kLeftOfPrimary, kLarge},
       {3840, 2100, WindowPosition{-1800, 40}}},
      {"minimum uses the saved size for the overlap", {10, 10, 1915, 1075}, {kPrimary}, {1000, 720, WindowPosition{1915, 1075}}},
  };
  for (const auto& c : cases) {
    // Each monitor's work area leaves a 40-pixel panel at the bottom.
    std::vector<MonitorArea> work_areas;
    for (const auto& monitor : c.monitors) work_areas.push_back({monitor.x, monitor.y, monitor.width, monitor.height - 40});
    EXPECT_EQ(plan_window_restore(c.saved, c.monitors, work_areas), c.expected) << c.what;
  }
  // Without any work area the size still stays within what the window system takes.
  EXPECT_EQ(plan_window_restore({kMaxSize, 100000, 0, 0}, {}, {}), (RestorePlan{32767, 32767, std::nullopt}));
}

TEST(WindowRestore, CentresOnTheMonitor) {
  // Centring uses the whole monitor: (1920 - 1000) / 2 = 460 and (1080 - 720) / 2 = 180, and on
  // the left monitor x is -1920 + 460 = -1460. A window larger than the monitor gets a negative
  // offset, such as (1920 - 2000) / 2 = -40.
  EXPECT_EQ(centred_position(1000, 720, kPrimary), (WindowPosition{460, 180}));
  EXPECT_EQ(centred_position(1000, 720, kLeftOfPrimary), (WindowPosition{-1460, 180}));
  EXPECT_EQ(centred_position(2000, 1200, kPrimary), (WindowPosition{-40, -60}));
}

TEST(WindowGeometryStore, ChangesOnlyWhenTheValuesDiffer) {
  config::AppConfig config;
  EXPECT_TRUE(store_window_geometry(config, {1100, 720, -300, 20}));
  EXPECT_EQ(config.window, (WindowGeometry{1100, 720, -300, 20}));
  // Storing equal values reports no change; a single pixel of difference counts.
  EXPECT_FALSE(store_window_geometry(config, {1100, 720, -300, 20}));
  EXPECT_TRUE(store_window_geometry(config, {1100, 720, -300, 21}));
  EXPECT_EQ(config.window, (WindowGeometry{1100, 720, -300, 21}));
}

// Time stands still until the test moves it; scheduled work runs when its time has come.
class FakeTimers {
 public:
  void schedule(std::chrono::milliseconds delay, std::function<void()> work) {
    // The sequence number keeps work due at the same time in the order it was scheduled.
    pending_.push_back({now_ + delay, sequence_++, std::move(work)});
  }

  void advance(std::chrono::milliseconds by) {
    const auto until = now_ + by;
    // This runs due work one item at a time in time order, setting the clock to each item's time
    // first. Work that schedules more work therefore counts from that moment, and anything due
    // before the end also runs in this call.
    for (;;) {
      auto due = std::ranges::min_element(pending_, [](const Pending& a, const Pending& b) {
        return std::tie(a.at, a.sequence) < std::tie(b.at, b.sequence);
      });
      if (due == pending_.end() || due->at > until) break;
      now_ = due->at;
      auto work = std::move(due->work);
      // The item is erased before its work runs, because that work may schedule more and push_back
      // could invalidate the iterator.
      pending_.erase(due);
      work();
    }
    now_ = until;
  }

 private:
  struct Pending {
    std::chrono::milliseconds at;
    int sequence;
    std::function<void()> work;
  };
  std::chrono::milliseconds now_{0};
  int sequence_ = 0;
  std::vector<Pending> pending_;
};

class WindowStateRecorderTest : public ::testing::Test {
 protected:
  // The recorder receives a window reader that counts each read and a scheduler backed by the fake
  // timers. As the last member, it is built after the counter, config and timers it refers to.
  WindowStateRecorderTest()
      : recorder_(generation_, config_,
                  {[this] {
                     ++reads_;
                     return window_;
                   },
                   [this](std::chrono::milliseconds delay, std::function<void()> work) {
                     timers_.schedule(delay, std::move(work));
                   }}) {}

  // The window moves to (x, y) and reports it.
  void move_to(std::int32_t x, std::int32_t y) {
    // This assumes geometry is set, since it writes through the optional.
    window_.geometry->x = x;
    window_.geometry->y = y;
    recorder_.on_moved_or_resized();
  }

  std::optional<WindowGeometry> stored() { return config_.copy().window; }

  std::atomic<std::uint64_t> generation_{0};
  WindowSnapshot window_{false, false, false, WindowGeometry{1100, 720, 0, 0}};
  state::Guarded<config::AppConfig> config_{config::AppConfig{}};
  int reads_ = 0;
  FakeTimers timers_;
  WindowStateRecorder recorder_;
};

TEST_F(WindowStateRecorderTest, ContinuousDragRecordsOnceAfterTheLastMove) {
  // Each move bumps the generation and puts the record off again, so nothing is read during the
  // drag. The last move is at step 124, placing the window at (496, 124).
  for (int step = 0; step < 125; ++step) {  // two seconds at one move per 16 ms
    move_to(step * 4, step);
    timers_.advance(16ms);
  }
  EXPECT_EQ(reads_, 0);
  EXPECT_EQ(generation_.load(), 125u);
  // 16 ms after the last move plus 233 ms makes 249 ms, one short of the 250 ms settle time. The
  // next millisecond brings the single read.
  timers_.advance(233ms);
  EXPECT_EQ(reads_, 0);  // 249 ms after the last move
  timers_.advance(1ms);
  EXPECT_EQ(reads_, 1);
  EXPECT_EQ(stored(), (WindowGeometry{1100, 720, 496, 124}));
  timers_.advance(1s);
  EXPECT_EQ(reads_, 1);
}

TEST_F(WindowStateRecorderTest, PauseDuringTheDragRecordsThePlaceReached) {
  move_to(10, 10);
  timers_.advance(100ms);
  move_to(20, 20);
  timers_.advance(300ms);  // a pause longer than the settle time
  EXPECT_EQ(stored(), (WindowGeometry{1100, 720, 20, 20}));
  move_to(-1500, 30);  // onto a monitor left of the primary one
  timers_.advance(250ms);
  // There is one read after the pause and one 250 ms after the move to (-1500, 30).
  EXPECT_EQ(reads_, 2);
  EXPECT_EQ(stored(), (WindowGeometry{1100, 720, -1500, 30}));
}

TEST_F(WindowStateRecorderTest, MaximizedMinimizedAndFullscreenAreNeverStored) {
  move_to(40, 50);
  timers_.advance(250ms);
  ASSERT_EQ(stored(), (WindowGeometry{1100, 720, 40, 50}));

  // For each of these states the timed record and the immediate one both read a full-screen-sized
  // window, yet the last normal geometry stays stored.
  for (auto state : {&WindowSnapshot::maximized, &WindowSnapshot::minimized, &WindowSnapshot::fullscreen}) {
    window_.*state = true;
    window_.geometry = WindowGeometry{1920, 1080, 0, 0};
    recorder_.on_moved_or_resized();
    timers_.advance(250ms);
    recorder_.record_window_state();
    EXPECT_EQ(stored(), (WindowGeometry{1100, 720, 40, 50}));
    window_.*state = false;
  }

  window_.geometry = WindowGeometry{1100, 720, 40, 50};  // restored from maximized
  move_to(60, 70);
  timers_.advance(250ms);
  EXPECT_EQ(stored(), (WindowGeometry{1100, 720, 60, 70}));
}

TEST_F(WindowStateRecorderTest, RecordingAtOnceSkipsTheWait) {
  move_to(300, 200);
  // Recording at once reads and stores without waiting for the pending timer.
  recorder_.record_window_state();  // a close request right after a move
  EXPECT_EQ(stored(), (WindowGeometry{1100, 720, 300, 200}));
}

TEST_F(WindowStateRecorderTest, NothingIsStoredWithoutAReadableWindow) {
  window_.geometry.reset();  // hidden: its position cannot be read
  recorder_.on_moved_or_resized();
  timers_.advance(250ms);
  recorder_.record_window_state();
  // There are two reads, one from the timer and one from the immediate record, and neither stores
  // anything without a geometry.
  EXPECT_EQ(reads_, 2);
  EXPECT_EQ(stored(), std::nullopt);
}

}  // namespace
}  // namespace vantrel::shell
