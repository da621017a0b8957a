/*
 * Tests the font list: cleaning and ordering family names, comparing names, merging candidates
 * into SystemFont entries, the JSON form, a real fontconfig scan of fixture fonts, and the cache
 * in front of scans. The name and merge tests run pure functions over tables of inputs.
 * FontScanTest writes a fontconfig file that lists fixed font paths, so those fonts must be
 * installed at exactly those paths. The cache tests pass a counting FontScan to see when a scan
 * actually runs.
 */
#include "shell/system_fonts.hpp"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/font_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::shell {
namespace {

using ::testing::ElementsAre;

using Names = std::vector<std::string>;

// Trimming removes Unicode spaces such as U+3000 and U+00A0 as well as ASCII ones. A name
// containing any C0, DEL or C1 control character is dropped, not cleaned, while invalid UTF-8 is
// kept as it is. Deduplication folds case beyond ASCII and keeps the first spelling.
TEST(FontNames, CleaningTrimsDropsAndDeduplicates) {
  struct Case {
    const char* what;
    Names input;
    Names expected;
  };
  const std::vector<Case> cases = {
      {"trims white space, Unicode spaces too", {"  Fira Code\t", "\u3000Noto Sans\u00a0"}, {"Fira Code", "Noto Sans"}},
      {"drops empty and blank names", {"", "   ", "\u2003", "Inter"}, {"Inter"}},
      {"drops names with control characters", {"Bad\x01" "Name", "Del\x7f" "ete", "C1\u0090Name", "Good"}, {"Good"}},
      {"keeps the first of names equal ignoring case", {"Segoe UI", "SEGOE UI", "segoe ui "}, {"Segoe UI"}},
      {"folds non-ASCII letters too", {"Ärial", "ärial"}, {"Ärial"}},
      {"keeps the input order", {"微软雅黑", "Microsoft YaHei"}, {"微软雅黑", "Microsoft YaHei"}},
      {"survives invalid UTF-8", {"\xff\xfe", "Ok"}, {"\xff\xfe", "Ok"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_font_family_names(c.input), c.expected) << c.what;
  }
}

// Only en and en-us, in any letter case, count as English. The first such name moves to the front,
// names equal to it ignoring case are removed, and the rest keep their order. Invalid bytes become
// one U+FFFD each, so the three encoded-surrogate bytes give three.
TEST(FontNames, EnglishNameLeadsOtherwiseTheFirstName) {
  struct Case {
    const char* what;
    std::vector<LocalizedName> input;
    Names expected;
  };
  const std::vector<Case> cases = {
      {"English name moves to the front, the rest keep their order",
       {{"文泉驿微米黑", "zh-cn"}, {"WenQuanYi Micro Hei", "en"}, {"文泉驛微米黑", "zh-tw"}},
       {"WenQuanYi Micro Hei", "文泉驿微米黑", "文泉驛微米黑"}},
      {"no English name: the first localized name leads",
       {{"微软雅黑", "zh-cn"}, {"微軟正黑", "zh-tw"}},
       {"微软雅黑", "微軟正黑"}},
      {"en-us in any letter case counts", {{"Meiryo 日本", "ja"}, {"Meiryo", "EN-US"}}, {"Meiryo", "Meiryo 日本"}},
      {"case variants of the English name go", {{"ARIAL", "de"}, {"Arial", "en"}, {"arial", "fr"}}, {"Arial"}},
      {"the first English name wins", {{"Alpha", "en"}, {"Beta", "en-us"}}, {"Alpha", "Beta"}},
      {"other English regions do not count", {{"Colour Sans", "fr"}, {"Color Sans", "en-gb"}},
       {"Colour Sans", "Color Sans"}},
      {"names without a language keep their place", {{"Plain", ""}, {"Other", ""}}, {"Plain", "Other"}},
      {"broken UTF-8 is replaced",
       {{"Bad\xed\xa0\x80" "Name", "en"}, {"\xff", "ja"}},
       {"Bad\uFFFD\uFFFD\uFFFDName", "\uFFFD"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ordered_family_names(c.input), c.expected) << c.what;
  }
}

// font_name_less compares lower-case forms byte by byte, so ASCII sorts before multibyte UTF-8,
// and names that lower to the same text are not less than each other in either order.
// differs_ignoring_case folds only A-Z and otherwise compares exactly, so a trailing space makes
// two names differ.
TEST(FontNames, ComparisonsFollowLowerCaseForms) {
  EXPECT_TRUE(font_name_less("arial", "Bahnschrift"));
  EXPECT_FALSE(font_name_less("Consolas", "consolas"));
  EXPECT_TRUE(font_name_less("Zapfino", "微软雅黑"));   // non-ASCII sorts after ASCII
  EXPECT_TRUE(font_name_less("ÖFont", "Ω"));           // ö (C3 B6) before ω (CF 89)
  EXPECT_FALSE(font_name_less("ΟΔΟΣ", "οδος"));        // final sigma: both lower to "οδος"
  EXPECT_FALSE(font_name_less("οδος", "ΟΔΟΣ"));

  EXPECT_FALSE(differs_ignoring_case("Segoe UI", "SEGOE ui"));
  EXPECT_TRUE(differs_ignoring_case("Ärial", "ärial"));  // only A-Z fold
  EXPECT_TRUE(differs_ignoring_case("Arial", "Arial "));
}

// Every candidate but two is dropped: the symbol and icon families in any letter case, a name
// starting with @, a name starting with a dot, blank and control-character names, and a candidate
// with no names at all. The two survivors come back sorted.
TEST(FontMerge, LeavesOutHiddenSymbolAndIconFamilies) {
  const std::vector<FontCandidate> candidates = {
      {{"Segoe UI"}, false},
      {{"Segoe UI Emoji"}, false},
      {{"Segoe MDL2 Assets"}, false},
      {{"Wingdings 3"}, false},
      {{"Bookshelf Symbol 7"}, false},
      {{"Font Awesome 6 Free"}, false},
      {{"NOTO SANS SYMBOLS 2"}, false},
      {{"@SimSun"}, false},
      {{".SF NS"}, false},
      {{"   "}, false},
      {{"\x01\x02"}, false},
      {{}, false},
      {{"Consolas"}, true},
  };
  const auto fonts = merge_font_candidates(candidates);
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts[0], (SystemFont{"Consolas", {"Consolas"}, true}));
  EXPECT_EQ(fonts[1], (SystemFont{"Segoe UI", {"Segoe UI"}, false}));
}

// The two candidates merge because their names match ignoring case. The first spelling becomes the
// family, and the aliases keep each distinct name in first-seen order with case duplicates
// dropped. The merged entry is monospaced because one of its candidates was.
TEST(FontMerge, FamiliesDifferingOnlyInCaseBecomeOne) {
  const auto fonts = merge_font_candidates({
      {{"Source Code Pro", "思源等宽"}, false},
      {{"SOURCE CODE PRO", "source code pro", "Source Code Pro Semibold"}, true},
  });
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].family, "Source Code Pro");
  EXPECT_THAT(fonts[0].aliases, ElementsAre("Source Code Pro", "思源等宽", "Source Code Pro Semibold"));
  EXPECT_TRUE(fonts[0].monospaced);
}

// Sorting uses the lower-case order, so consolas lands between Bahnschrift and the CJK name
// despite its lower-case first letter.
TEST(FontMerge, SortsByLowerCaseNameWithNonAsciiLast) {
  const auto fonts = merge_font_candidates({
      {{"微软雅黑"}, false}, {{"consolas"}, true}, {{"Arial"}, false}, {{"Bahnschrift"}, false}});
  std::vector<std::string> families;
  for (const auto& font : fonts) families.push_back(font.family);
  EXPECT_THAT(families, ElementsAre("Arial", "Bahnschrift", "consolas", "微软雅黑"));
}

TEST(FontJson, KeysInOrder) {
  // ordered_json keeps insertion order, so the dump fixes the key order written by the conversion:
  // family, aliases, then monospaced.
  nlohmann::ordered_json json = SystemFont{"Fira Code", {"Fira Code", "FiraCode"}, true};
  EXPECT_EQ(json.dump(), R"({"family":"Fira Code","aliases":["Fira Code","FiraCode"],"monospaced":true})");
}

// A fontconfig configuration that sees only the fixture fonts: DejaVu Sans and DejaVu Sans Mono (one
// name each) and WenQuanYi Micro Hei (a collection of two families with English, Traditional and
// Simplified Chinese names).
class FontScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto config = testing::write_fixture_font_config(dir_.path(), {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                                                   "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                                                   "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"});
    // A failed assertion ends SetUp, and gtest then skips the test body.
    ASSERT_TRUE(config) << config.error();
    config_ = *config;
  }

  testing::TempDir dir_;
  std::filesystem::path config_;
};

TEST_F(FontScanTest, ListsFamiliesWithLocalizedAliasesAndMonospaceFlag) {
  // The collection file yields two families, each with its English name first. Results come back
  // sorted by name.
  auto fonts = enumerate_system_fonts({config_});
  ASSERT_TRUE(fonts) << fonts.error();
  EXPECT_THAT(*fonts,
              ElementsAre(SystemFont{"DejaVu Sans", {"DejaVu Sans"}, false},
                          SystemFont{"DejaVu Sans Mono", {"DejaVu Sans Mono"}, true},
                          SystemFont{"WenQuanYi Micro Hei", {"WenQuanYi Micro Hei", "文泉驛微米黑", "文泉驿微米黑"}, false},
                          SystemFont{"WenQuanYi Micro Hei Mono",
                                     {"WenQuanYi Micro Hei Mono", "文泉驛等寬微米黑", "文泉驿等宽微米黑"},
                                     true}));
}

TEST_F(FontScanTest, UnreadableConfigurationIsAnError) {
  // A missing configuration file is an error whose text names the file, not an empty font list.
  auto fonts = enumerate_system_fonts({dir_ / "missing.conf"});
  ASSERT_FALSE(fonts);
  EXPECT_THAT(fonts.error(), ::testing::HasSubstr("missing.conf"));
}

// A refresh always rescans. A failed refresh returns its error but keeps the last good list, which
// the next call without refresh returns without scanning, as the count of three shows.
TEST(FontCache, ScansOnceUntilRefreshAndKeepsTheLastGoodList) {
  SystemFontCache cache;
  int scans = 0;
  std::expected<std::vector<SystemFont>, std::string> next = std::vector<SystemFont>{{"A", {"A"}, false}};
  const FontScan scan = [&] {
    ++scans;
    return next;
  };

  EXPECT_EQ(list_system_fonts(cache, false, scan)->front().family, "A");
  EXPECT_EQ(list_system_fonts(cache, false, scan)->front().family, "A");
  EXPECT_EQ(scans, 1);

  next = std::vector<SystemFont>{{"B", {"B"}, true}};
  EXPECT_EQ(list_system_fonts(cache, true, scan)->front().family, "B");
  EXPECT_EQ(scans, 2);

  next = std::unexpected(std::string("扫描失败"));
  auto failed = list_system_fonts(cache, true, scan);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "扫描失败");
  EXPECT_EQ(list_system_fonts(cache, false, scan)->front().family, "B");
  EXPECT_EQ(scans, 3);
}

// With no good list cached, each call without refresh scans again rather than remembering the
// failure. font_scan_join_failure puts the task-failure label in front of its argument.
TEST(FontCache, FailureBeforeAnyScanLeavesCacheEmpty) {
  SystemFontCache cache;
  int scans = 0;
  const FontScan failing = [&]() -> std::expected<std::vector<SystemFont>, std::string> {
    ++scans;
    return std::unexpected(std::string("no fonts"));
  };
  EXPECT_FALSE(list_system_fonts(cache, false, failing));
  EXPECT_FALSE(list_system_fonts(cache, false, failing));
  EXPECT_EQ(scans, 2);
  EXPECT_EQ(font_scan_join_failure("cancelled"), "字体扫描任务失败：cancelled");
}

}  // namespace
}  // namespace vantrel::shell
