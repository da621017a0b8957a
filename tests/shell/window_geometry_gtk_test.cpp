#include "shell/window_geometry_gtk.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "support/dbus_test_session.hpp"
#include "support/gtk_on_xvfb.hpp"

namespace vantrel::shell {
namespace {

using namespace std::chrono_literals;
using config::WindowGeometry;
using testing::pump_until;

// A real GTK window on an X server of this test's own (no window manager, so placements are exact).
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new testing::GtkOnXvfb("1920x1080x24"));

class WindowGeometryGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_decorated(window_, FALSE);
    gtk_window_set_default_size(window_, 1100, 720);
  }

  void TearDown() override { gtk_widget_destroy(GTK_WIDGET(window_)); }

  // Shows the window and waits until the X server reports the expected geometry.
  std::optional<WindowGeometry> show_and_read(const WindowGeometry& expected) {
    gtk_widget_show(GTK_WIDGET(window_));
    pump_until([&] { return read_window_snapshot(window_).geometry == expected; }, 5s);
    return read_window_snapshot(window_).geometry;
  }

  // Moves the shown window and waits until the X server reports the new place.
  bool move_and_wait(std::int32_t x, std::int32_t y) {
    gtk_window_move(window_, x, y);
    return pump_until([&] { return read_window_snapshot(window_).geometry == WindowGeometry{1100, 720, x, y}; }, 5s);
  }

  std::unique_ptr<WindowGeometryKeeper> keeper(std::chrono::milliseconds settle) {
    return std::make_unique<WindowGeometryKeeper>(window_, config_, generation_, settle);
  }

  std::optional<WindowGeometry> stored() { return config_.copy().window; }

  GtkWindow* window_ = nullptr;
  state::Guarded<config::AppConfig> config_{config::AppConfig{}};
  std::atomic<std::uint64_t> generation_{0};
};

TEST_F(WindowGeometryGtkTest, RestoresSizeAndPositionOverlappingTheScreen) {
  restore_window_geometry(window_, WindowGeometry{1200, 800, -500, 100});
  EXPECT_EQ(show_and_read({1200, 800, -500, 100}), (WindowGeometry{1200, 800, -500, 100}));
}

TEST_F(WindowGeometryGtkTest, GrowsToTheMinimumAndCentresWhenOffScreen) {
  restore_window_geometry(window_, WindowGeometry{800, 600, 1920, 100});
  EXPECT_EQ(show_and_read({1000, 720, 460, 180}), (WindowGeometry{1000, 720, 460, 180}));
}

TEST_F(WindowGeometryGtkTest, NothingSavedKeepsTheDefaultSize) {
  restore_window_geometry(window_, std::nullopt);
  gtk_widget_show(GTK_WIDGET(window_));
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  EXPECT_EQ(width, 1100);
  EXPECT_EQ(height, 720);
}

TEST_F(WindowGeometryGtkTest, KeeperRecordsAfterMovesSettleAndAtOnceOnClose) {
  auto recorder = keeper(50ms);
  restore_window_geometry(window_, WindowGeometry{1100, 720, 10, 20});
  ASSERT_EQ(show_and_read({1100, 720, 10, 20}), (WindowGeometry{1100, 720, 10, 20}));

  gtk_window_move(window_, 300, 200);
  recorder->on_window_event(WindowEvent::Moved);
  EXPECT_EQ(stored(), std::nullopt);  // not before the window has settled
  EXPECT_TRUE(pump_until([&] { return stored() == WindowGeometry{1100, 720, 300, 200}; }, 5s));

  move_and_wait(40, 50);
  recorder->on_window_event(WindowEvent::CloseRequested);
  EXPECT_EQ(stored(), (WindowGeometry{1100, 720, 40, 50}));
  EXPECT_EQ(generation_.load(), 1u);
}

TEST_F(WindowGeometryGtkTest, HiddenWindowKeepsTheLastRecordedGeometry) {
  auto recorder = keeper(20ms);
  gtk_widget_show(GTK_WIDGET(window_));
  ASSERT_TRUE(move_and_wait(300, 200));
  recorder->on_window_event(WindowEvent::Moved);
  ASSERT_TRUE(pump_until([&] { return stored() == WindowGeometry{1100, 720, 300, 200}; }, 5s));

  // Hidden to the tray: GTK no longer knows where the window is and answers an outdated place.
  gtk_widget_hide(GTK_WIDGET(window_));
  recorder->on_window_event(WindowEvent::Resized);
  pump_until([] { return false; }, 100ms);
  recorder->record_window_state();  // quitting from the tray
  EXPECT_EQ(stored(), (WindowGeometry{1100, 720, 300, 200}));
}

TEST_F(WindowGeometryGtkTest, PendingRecordIsDroppedWithTheKeeper) {
  keeper(20ms)->on_window_event(WindowEvent::Resized);
  pump_until([] { return false; }, 100ms);
  EXPECT_EQ(stored(), std::nullopt);
}

}  // namespace
}  // namespace vantrel::shell
