/*
 * Tests two window-preparation helpers on a virtual X display: the scaled icon size, and the setup
 * that gives a toplevel window its icons and removes its frame. The first test feeds edge-case
 * scales to the size function. The second builds a real window, checks its icon list, then shows
 * it and pumps the main loop until the size the window manager reports matches the default size.
 */
#include "shell/window_preparation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/dbus_test_session.hpp"
#include "support/gtk_on_xvfb.hpp"

namespace vantrel::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

// The environment is registered during static initialisation, so the 1920x1080 24-bit display
// exists before any test creates a widget.
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new testing::GtkOnXvfb("1920x1080x24"));

TEST(WindowIconSize, RoundsHalvesAwayFromZeroAndStaysInRange) {
  EXPECT_EQ(window_icon_size(32, 1.0), 32);
  EXPECT_EQ(window_icon_size(16, 1.25), 20);
  EXPECT_EQ(window_icon_size(16, 1.5), 24);
  // 16 × 1.03125 is exactly 16.5, so this pins the halfway case to 17 and not to the even 16.
  EXPECT_EQ(window_icon_size(16, 1.03125), 17);  // 16.5
  // Products beyond the int32 range clamp to its limits, and a NaN scale gives 0.
  EXPECT_EQ(window_icon_size(32, 1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(window_icon_size(32, -1e12), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(window_icon_size(32, std::nan("")), 0);
}

TEST(WindowPreparation, GivesTheWindowItsIconsAndTakesTheFrameAwayKeepingTheSize) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_default_size(window, 1100, 720);
  set_window_icons(window);
  GList* icons = gtk_window_get_icon_list(window);
  ASSERT_EQ(g_list_length(icons), 2u);
  EXPECT_EQ(gdk_pixbuf_get_width(GDK_PIXBUF(icons->data)), 32);
  EXPECT_EQ(gdk_pixbuf_get_width(GDK_PIXBUF(icons->next->data)), 16);
  g_list_free(icons);

  remove_window_frame(window);
  EXPECT_FALSE(gtk_window_get_decorated(window));
  gtk_widget_show(GTK_WIDGET(window));
  int width = 0;
  int height = 0;
  // The size is only reported once the window manager has mapped the window, so this polls for up
  // to five seconds and prints the last size seen if it fails.
  EXPECT_TRUE(pump_until(
      [&] {
        gtk_window_get_size(window, &width, &height);
        return width == 1100 && height == 720;
      },
      5s))
      << width << "x" << height;
  gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace
}  // namespace vantrel::shell
