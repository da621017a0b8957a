/*
 * Tests resize_edge_at, which maps a pointer position in a frameless window to the edge a resize
 * should start from, or to none. A band about 6 pixels wide along each side grabs, and a corner
 * combines two sides. Decorated, non-resizable and maximised windows never grab.
 */
#include "shell/frameless_drag.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::shell {
namespace {

// By the cases below, the fields read decorated, resizable, maximised, width and height.
constexpr FrameState kFrameless{false, true, false, 800, 600};

TEST(FramelessResize, FindsTheEdgeUnderThePointer) {
  struct Case {
    const char* what;
    FrameState frame;
    double x;
    double y;
    std::optional<GdkWindowEdge> expected;
  };
  // The bands trace from the numbers: on a width of 800, x=5.9 or less and x=794 or more grab,
  // while 6 and 793.9 do not. Points outside the view clamp to the nearest side. In a 10-pixel
  // view, x=5 lies in both bands and the left side wins.
  const std::vector<Case> cases = {
      {"inside", kFrameless, 400, 300, std::nullopt},
      {"top left corner", kFrameless, 0, 0, GDK_WINDOW_EDGE_NORTH_WEST},
      {"top right corner", kFrameless, 799, 2, GDK_WINDOW_EDGE_NORTH_EAST},
      {"bottom left corner", kFrameless, 3, 599, GDK_WINDOW_EDGE_SOUTH_WEST},
      {"bottom right corner", kFrameless, 795, 595, GDK_WINDOW_EDGE_SOUTH_EAST},
      {"top", kFrameless, 400, 5.9, GDK_WINDOW_EDGE_NORTH},
      {"bottom", kFrameless, 400, 594, GDK_WINDOW_EDGE_SOUTH},
      {"left", kFrameless, 0, 300, GDK_WINDOW_EDGE_WEST},
      {"right", kFrameless, 794, 300, GDK_WINDOW_EDGE_EAST},
      {"just past the left band", kFrameless, 6, 300, std::nullopt},
      {"just short of the right band", kFrameless, 793.9, 300, std::nullopt},
      {"just short of the bottom band", kFrameless, 400, 593.9, std::nullopt},
      {"left of the view (a grab outside it)", kFrameless, -20, 300, GDK_WINDOW_EDGE_WEST},
      {"below the view", kFrameless, 400, 900, GDK_WINDOW_EDGE_SOUTH},
      {"a view narrower than both bands: the left side wins", {false, true, false, 10, 600}, 5, 300,
       GDK_WINDOW_EDGE_WEST},
      {"a decorated window has a frame of its own", {true, true, false, 800, 600}, 0, 0, std::nullopt},
      {"a window that may not be resized", {false, false, false, 800, 600}, 0, 300, std::nullopt},
      {"a maximised window", {false, true, true, 800, 600}, 799, 599, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resize_edge_at(c.frame, c.x, c.y), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace vantrel::shell
