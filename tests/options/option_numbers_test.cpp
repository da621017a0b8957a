/*
 * Tests format_option_number and parse_number_text, which write and read option numbers for scrcpy
 * arguments. Numbers are written as the shortest decimal, with no exponent, that reads back
 * exactly. The reader takes no white space, rejects values beyond the double range and reads 0x
 * hex integers but not hex floats. A fixture switches the C and C++ numeric locale to one with a
 * comma decimal, to show that neither function nor the argument building depends on the locale.
 */
#include "options/option_numbers.hpp"

#include <clocale>
#include <cstdio>
#include <locale>
#include <string>

#include <gtest/gtest.h>

#include "options/effective_options.hpp"
#include "options/scrcpy_args.hpp"
#include "support/option_cases.hpp"

namespace vantrel::options {
namespace {

// Given as the record path in the locale test, so the built-in recordPath is a fixed text.
constexpr std::string_view kRecordPath = "/home/me/Videos/session.mp4";

using testing::case_label;
using testing::option_cases;

TEST(OptionNumbersTest, WritesTheShortestDecimalWithoutExponent) {
  for (const auto& test_case : option_cases("numberWriting")) {
    EXPECT_EQ(format_option_number(test_case["number"].get<double>()), test_case["text"].get<std::string>())
        << case_label(test_case);
  }
}

TEST(OptionNumbersTest, WrittenNumbersReadBackExactly) {
  // Includes the largest finite double, the smallest subnormal and a literal above 2^53 that
  // rounds on reading, so round trips cover the extremes of range and precision.
  for (const double number : {0.1, 1.0 / 3, 2.0 / 3 * 1e-5, 1e22, 1.7976931348623157e308, 4.9e-324, 9007199254740993.0,
                              -123.456, 65535.0, 1e-6, 0.000123}) {
    const std::string text = format_option_number(number);
    // Even 1e22 and 4.9e-324 must come out as plain digits.
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(parse_number_text(text), number) << text;
  }
}

TEST(OptionNumbersTest, ReadsOnlyTrimmedTexts) {
  // Callers trim with the option white space first; the reader itself takes none.
  EXPECT_FALSE(parse_number_text(" 5").has_value());
  EXPECT_FALSE(parse_number_text("5\n").has_value());
  // An empty text reads as zero, not as a failure.
  EXPECT_EQ(parse_number_text(""), 0.0);
}

TEST(OptionNumbersTest, ReadsLargeAndTinyDecimalsAndHexadecimalLimits) {
  EXPECT_EQ(parse_number_text("1e308"), 1e308);
  // 1e309 overflows a double, so it is rejected rather than read as infinity.
  EXPECT_FALSE(parse_number_text("1e309").has_value());
  EXPECT_FALSE(parse_number_text("-1e309").has_value());
  EXPECT_FALSE(parse_number_text("1e99999999999999999999").has_value());
  // Underflow gives zero instead of failing, even with an exponent too long for any integer type.
  EXPECT_EQ(parse_number_text("1e-99999999999999999999"), 0.0);
  EXPECT_EQ(parse_number_text("0.000000000000000000000000000000000000000000000000000000000001e-300"), 0.0);
  EXPECT_FALSE(parse_number_text("10000000000000000000000000000000000000000e300").has_value());
  EXPECT_EQ(parse_number_text("0e99999"), 0.0);
  EXPECT_EQ(parse_number_text("0xffffffffffffffff"), 18446744073709551615.0);
  // A binary exponent, a second prefix and a sign after the prefix are all refused.
  EXPECT_FALSE(parse_number_text("0x1p3").has_value());
  EXPECT_FALSE(parse_number_text("0x0x1").has_value());
  EXPECT_FALSE(parse_number_text("0x+").has_value());
}

// A comma locale must change nothing: option numbers are written and read for scrcpy, not for people.
class CommaLocaleTest : public ::testing::Test {
 protected:
  // Saves the C numeric locale first so TearDown can restore it, and skips the test when the comma
  // locale is missing.
  void SetUp() override {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = old != nullptr ? old : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
      GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/setup.sh generates it)";
    }
    // Also sets the C++ global locale, taking only the numeric facet from the comma locale, and
    // keeps the old global so it can be restored.
    saved_global_ = std::locale::global(std::locale(std::locale::classic(), "de_DE.UTF-8", std::locale::numeric));
    // Tells TearDown there is something to undo; after a skip it stays false.
    switched_ = true;
  }
  void TearDown() override {
    if (!switched_) return;
    // The C++ global is restored first because setting it can also change the C locale, so the
    // saved C numeric setting is applied last.
    std::locale::global(saved_global_);
    std::setlocale(LC_NUMERIC, saved_.c_str());
  }

 private:
  std::string saved_;
  std::locale saved_global_;
  bool switched_ = false;
};

TEST_F(CommaLocaleTest, NumbersIgnoreTheLocale) {
  char formatted[16];
  std::snprintf(formatted, sizeof formatted, "%.1f", 2.5);
  // Proves the switch took effect for printf-style output before anything else is checked.
  ASSERT_STREQ(formatted, "2,5") << "the comma locale is not in effect";

  EXPECT_EQ(parse_number_text("2.5"), 2.5);
  EXPECT_FALSE(parse_number_text("2,5").has_value());
  EXPECT_EQ(format_option_number(8.5), "8.5");
  EXPECT_EQ(format_option_number(5e-7), "0.0000005");

  const auto options = OptionsJson::parse(R"({"video": {"bitrate": "8.5", "maxFps": 59.94}, "source": {"videoSource":
      "camera", "cameraZoom": "1.5"}})");
  const auto effective = effective_device_options(options, OptionsJson::object(), OptionsJson::object(), "d1", kRecordPath);
  EXPECT_TRUE(effective.invalid_refs.empty());
  // The bitrate given as the text "8.5" comes out with a point and an M suffix, so decimals stay
  // point-based throughout the builder.
  EXPECT_EQ(options_to_scrcpy_args(effective.options, effective.invalid_refs, effective.override_refs),
            (std::vector<std::string>{"-b 8.5M", "--max-fps=59.94", "--video-source=camera", "--camera-zoom=1.5",
                                      "--no-audio"}));
}

}  // namespace
}  // namespace vantrel::options
