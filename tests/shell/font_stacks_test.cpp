/*
 * Tests how CSS font-family lists are parsed into entries holding raw text, a cleaned name and a
 * generic flag, and how a list is cut down to its generic and installed families through a
 * FamilyInstalled predicate. It also checks the style sheet that sets the default sans and mono
 * stacks from such a predicate. A fixture writes a fontconfig file so FontFamilyPresence can be
 * tested against known fonts and alias rules.
 */
#include "shell/font_stacks.hpp"

#include <filesystem>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/font_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::shell {
namespace {

using ::testing::ElementsAre;

// Builds a FamilyInstalled predicate from a set; std::less<> lets contains take a string_view
// without building a string.
FamilyInstalled only(std::set<std::string, std::less<>> families) {
  return [families = std::move(families)](std::string_view family) { return families.contains(family); };
}

TEST(FontFamilyList, SplitsAtCommasOutsideQuotesAndTellsGenericFamiliesApart) {
  // Traced: outer whitespace is trimmed and the empty item between ",," is dropped. "Noto   Sans
  // CJK" keeps its raw spacing but its name collapses to single spaces. Quotes are stripped and \"
  // unescaped. Only an unquoted keyword is generic, matched regardless of case.
  EXPECT_THAT(parse_font_family_list(R"( system-ui,"Segoe UI" , 'A, B',  Noto   Sans  CJK ,, "sans-serif", "Quote \" in", SANS-SERIF)"),
              ElementsAre(FontFamilyEntry{"system-ui", "system-ui", false},
                          FontFamilyEntry{R"("Segoe UI")", "Segoe UI", false},
                          FontFamilyEntry{"'A, B'", "A, B", false},
                          FontFamilyEntry{"Noto   Sans  CJK", "Noto Sans CJK", false},
                          // Quoted, a keyword is a family's name.
                          FontFamilyEntry{R"("sans-serif")", "sans-serif", false},
                          FontFamilyEntry{R"("Quote \" in")", R"(Quote " in)", false},
                          FontFamilyEntry{"SANS-SERIF", "SANS-SERIF", true}));
}

TEST(FontFamilyList, KeepsGenericAndInstalledFamiliesInTheirOrderAndTheirSpelling) {
  constexpr std::string_view kSans = R"(system-ui, -apple-system, "Segoe UI", Roboto, "PingFang SC", sans-serif)";
  struct Case {
    const char* what;
    std::string_view list;
    std::set<std::string, std::less<>> installed;
    std::string expected;
  } cases[] = {
      {"nothing named is installed", kSans, {}, "sans-serif"},
      {"some are", kSans, {"Roboto", "Segoe UI"}, R"("Segoe UI", Roboto, sans-serif)"},
      {"the desktop's font is", kSans, {"system-ui"}, "system-ui, sans-serif"},
      {"all are", kSans, {"system-ui", "-apple-system", "Segoe UI", "Roboto", "PingFang SC"}, std::string(kSans)},
      {"the ui- families are checked too", "ui-monospace, Menlo, monospace", {}, "monospace"},
      {"a quoted keyword is checked as a family", R"("monospace", Menlo, monospace)", {}, "monospace"},
      {"a list that would be empty stays", R"( "Segoe UI", Roboto )", {}, R"("Segoe UI", Roboto)"},
  };
  // Entries keep their raw spelling and order, and generics always stay; "some are" drops
  // system-ui, -apple-system and PingFang SC to give "\"Segoe UI\", Roboto, sans-serif". A list
  // left with nothing is returned trimmed rather than emptied.
  for (const auto& c : cases) {
    EXPECT_EQ(installed_font_family_list(c.list, only(c.installed)), c.expected) << c.what;
  }
}

TEST(FontFamilyList, TheStyleSheetSetsBothDefaultStacksOverThePagesOwnRule) {
  const std::string sheet = installed_font_stacks_style_sheet(only({}));
  // The doubled :root selector has higher specificity than a page's single :root rule, so these
  // variables win.
  EXPECT_THAT(sheet, ::testing::StartsWith(":root:root {"));
  EXPECT_THAT(sheet, ::testing::HasSubstr("--font-sans-default: sans-serif;"));
  EXPECT_THAT(sheet, ::testing::HasSubstr("--font-mono-default: monospace;"));
  const std::string everything = installed_font_stacks_style_sheet([](std::string_view) { return true; });
  EXPECT_THAT(everything, ::testing::HasSubstr(R"("Segoe UI")"));
  EXPECT_THAT(everything, ::testing::HasSubstr(R"("Microsoft YaHei", sans-serif;)"));
}

// A configuration that sees DejaVu Sans and WenQuanYi Micro Hei only, binds one absent family strongly to
// DejaVu Sans (as metric-compatible replacements are bound), suggests another one weakly, and prefers a
// family in place of "system-ui" (as fontconfig's own rules do) and an absent one in place of "ui-rounded".
class FontPresenceTest : public ::testing::Test {
 protected:
  // Fonts are listed by absolute path; if writing fails, the fatal assertion here makes gtest skip
  // the test body.
  void SetUp() override {
    auto config = testing::write_fixture_font_config(
        dir_.path(), {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"},
        "<alias binding=\"same\"><family>Segoe UI</family><accept><family>DejaVu Sans</family></accept></alias>"
        "<alias><family>Consolas</family><default><family>DejaVu Sans</family></default></alias>"
        "<alias><family>system-ui</family><prefer><family>DejaVu Sans</family></prefer></alias>"
        "<alias><family>ui-rounded</family><prefer><family>Cantarell</family></prefer></alias>");
    ASSERT_TRUE(config) << config.error();
    config_ = *config;
  }

  testing::TempDir dir_;
  std::filesystem::path config_;
};

// Lookup ignores case and accepts a localized name the font carries. A strong binding or a prefer
// rule pointing at a present font counts as installed; a weak default, a prefer pointing at an
// absent font, an unknown family or a generic keyword does not.
TEST_F(FontPresenceTest, FindsFamiliesByAnyNameAStrongAliasOrWhatIsPreferredInTheirPlaceButNotByASuggestion) {
  const FontFamilyPresence presence(config_);
  struct Case {
    const char* family;
    bool installed;
  } cases[] = {
      {"DejaVu Sans", true},
      {"dejavu sans", true},
      {"文泉驿微米黑", true},
      {"Segoe UI", true},
      {"Consolas", false},
      {"Roboto", false},
      {"sans-serif", false},
      {"system-ui", true},
      {"ui-rounded", false},
      {"ui-monospace", false},
  };
  for (const auto& c : cases) EXPECT_EQ(presence.installed(c.family), c.installed) << c.family;
}

TEST_F(FontPresenceTest, WithoutAConfigurationNothingIsLeftOut) {
  // Without a readable configuration the predicate answers true, so filtering leaves every family
  // in place.
  const FontFamilyPresence presence(dir_ / "missing.conf");
  EXPECT_TRUE(presence.installed("Roboto"));
}

}  // namespace
}  // namespace vantrel::shell
