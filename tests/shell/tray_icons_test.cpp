/*
 * Tests the tray icon sets: how a style word picks a set and its label, how a display scale
 * becomes a target pixel size and then the nearest drawn size, and that every set holds nine
 * square 8-bit RGBA PNGs. It also checks how a failed decode is reported. The size test feeds
 * tray_icon_target_size into closest_tray_icon_row over the colour set's rows, so both steps are
 * checked as one path.
 */
#include "shell/tray_icons.hpp"

#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::shell {
namespace {

TEST(TrayIconStyles, OnlyExactWhiteAndBlackPickTheirSets) {
  struct Case {
    const char* word;
    TrayIconStyle style;
    const char* label;
  };
  // Only the exact lowercase words pick white or black. A case change, a leading space, the empty
  // word or an unknown word all fall back to the colour set and its label.
  const std::vector<Case> cases = {
      {"white", TrayIconStyle::White, "白色"}, {"black", TrayIconStyle::Black, "黑色"},
      {"color", TrayIconStyle::Color, "彩色"}, {"WHITE", TrayIconStyle::Color, "彩色"},
      {"Black", TrayIconStyle::Color, "彩色"}, {" white", TrayIconStyle::Color, "彩色"},
      {"", TrayIconStyle::Color, "彩色"},      {"purple", TrayIconStyle::Color, "彩色"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tray_icon_style_from_word(c.word), c.style) << c.word;
    EXPECT_EQ(tray_icon_style_label(tray_icon_style_from_word(c.word)), c.label) << c.word;
  }
}

TEST(TrayIconSizes, ScaleChoosesTheClosestDrawnSize) {
  struct Case {
    double scale;
    std::uint32_t target;
    std::uint32_t size;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The target is 16 times the scale, rounded and kept within 16 to 64, so 0.5, -2.0 and NaN give
  // 16 while 5.0 and infinity give 64. A target midway between two drawn sizes takes the smaller
  // one: 18 gives 16, 38 gives 36 and 56 gives 48. For 1.0312, 16 times the scale is 16.4992, so
  // the target is 16; for 1.0938 it is 17.5008, so 18.
  const std::vector<Case> cases = {
      {1.0, 16, 16},   {1.125, 18, 16}, {1.25, 20, 20}, {1.375, 22, 20}, {1.5, 24, 24}, {1.625, 26, 24},
      {1.75, 28, 28},  {1.875, 30, 28}, {2.0, 32, 32},  {2.125, 34, 32}, {2.375, 38, 36}, {2.5, 40, 40},
      {2.75, 44, 40},  {3.0, 48, 48},   {3.5, 56, 48},  {4.0, 64, 64},   {0.5, 16, 16},  {5.0, 64, 64},
      {1.0938, 18, 16}, {1.0312, 16, 16}, {-2.0, 16, 16}, {nan, 16, 16},   {inf, 64, 64},
  };
  // Only the colour set's rows are used here; the image test below shows all three sets share the
  // same nine sizes.
  const auto rows = tray_icon_rows(TrayIconStyle::Color);
  for (const auto& c : cases) {
    const std::uint32_t target = tray_icon_target_size(c.scale);
    EXPECT_EQ(target, c.target) << "scale " << c.scale;
    EXPECT_EQ(rows[closest_tray_icon_row(rows, target)].size, c.size) << "scale " << c.scale;
  }
}

TEST(TrayIconSizes, HalfPixelTargetsRoundAwayFromZero) {
  EXPECT_EQ(tray_icon_target_size(1.03125), 17u);  // 16.5
  EXPECT_EQ(tray_icon_target_size(1.09375), 18u);  // 17.5
}

TEST(TrayIconImages, EverySetHoldsNineSquareRgbaImagesOfTheirSize) {
  for (TrayIconStyle style : {TrayIconStyle::Color, TrayIconStyle::White, TrayIconStyle::Black}) {
    const auto rows = tray_icon_rows(style);
    std::vector<std::uint32_t> sizes;
    for (const auto& row : rows) {
      sizes.push_back(row.size);
      // The file itself holds 8-bit RGBA (bit depth 8, colour type 6 in its header), not only its decoding.
      ASSERT_GT(row.png.size(), 25u);
      EXPECT_EQ(row.png[24], 8) << row.size;
      EXPECT_EQ(row.png[25], 6) << row.size;
      auto image = decode_png_rgba(row.png);
      ASSERT_TRUE(image) << image.error();
      EXPECT_EQ(image->width, static_cast<int>(row.size));
      EXPECT_EQ(image->height, static_cast<int>(row.size));
      EXPECT_EQ(image->rgba.size(), std::size_t{row.size} * row.size * 4);
    }
    EXPECT_THAT(sizes, ::testing::ElementsAre(16, 20, 24, 28, 32, 36, 40, 48, 64));
  }
  // The sets differ: the white set is light, the black set dark where they draw.
  auto white = load_tray_icon("white", 1.0);
  auto black = load_tray_icon("black", 1.0);
  ASSERT_TRUE(white && black);
  EXPECT_NE(white->rgba, black->rgba);
}

TEST(TrayIconImages, UndecodableImageNamesTheSet) {
  // A ten-byte buffer that decode_png_rgba cannot decode, used as the only row of a set.
  const unsigned char broken[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x01};
  const std::vector<TrayIconRow> rows = {{16, broken}};
  auto image = load_tray_icon_from(rows, TrayIconStyle::White, 1.0);
  ASSERT_FALSE(image);
  // The message opens with a prefix naming the white set. The next check requires the decoder's
  // own reason to follow that prefix.
  EXPECT_THAT(image.error(), ::testing::StartsWith("解码白色托盘图标失败："));
  EXPECT_GT(image.error().size(), std::string("解码白色托盘图标失败：").size());

  // Empty input fails as well.
  EXPECT_FALSE(decode_png_rgba({}));
}

TEST(TrayIconImages, LoadsTheRowForTheScale) {
  // Scale 2.75 gives a target of 44, midway between 40 and 48, so the smaller 40-pixel row is
  // loaded.
  auto image = load_tray_icon("color", 2.75);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 40);
  EXPECT_EQ(image->height, 40);
}

}  // namespace
}  // namespace vantrel::shell
