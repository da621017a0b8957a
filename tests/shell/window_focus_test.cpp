#include "shell/window_focus.hpp"

#include <array>
#include <memory>

#include <gtest/gtest.h>

#include "support/dbus_test_session.hpp"
#include "support/gtk_on_xvfb.hpp"

namespace vantrel::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

// Two real windows on an X server of this test's own (no window manager, so focus requests are granted
// by the server at once).
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new testing::GtkOnXvfb("1280x800x24"));

class WindowFocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto*& window : windows_) {
      window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
      gtk_window_set_default_size(window, 400, 300);
    }
  }

  void TearDown() override {
    for (auto* window : windows_) gtk_widget_destroy(GTK_WIDGET(window));
  }

  void show_all() {
    for (auto* window : windows_) gtk_widget_show(GTK_WIDGET(window));
    ASSERT_TRUE(pump_until([&] {
      for (auto* window : windows_) {
        if (!gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
      }
      return true;
    }, 5s));
  }

  std::array<GtkWindow*, 2> windows_{};
};

// The answer must be right straight after the request, before the loop has seen any focus event: the
// caller decides on it whether to pin the window on top.
TEST_F(WindowFocusTest, ReportsTheGrantedFocusRightAfterGivingIt) {
  show_all();
  for (const std::size_t target : {0u, 1u, 0u}) {
    give_window_focus(windows_[target]);
    EXPECT_TRUE(window_has_input_focus(windows_[target])) << target;
    EXPECT_FALSE(window_has_input_focus(windows_[1 - target])) << target;
  }
}

TEST_F(WindowFocusTest, AWindowThatIsNotShownHasNoFocus) {
  EXPECT_FALSE(window_has_input_focus(windows_[0]));
  show_all();
  give_window_focus(windows_[0]);
  ASSERT_TRUE(window_has_input_focus(windows_[0]));
  gtk_widget_hide(GTK_WIDGET(windows_[0]));
  EXPECT_FALSE(window_has_input_focus(windows_[0]));
}

}  // namespace
}  // namespace vantrel::shell
