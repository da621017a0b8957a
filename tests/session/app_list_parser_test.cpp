/*
 * Checks the helpers that read scrcpy's app listing. parse_app_list turns the output into AppEntry
 * values. app_list_result uses the output and whether the exit was clean to choose between those
 * entries, an unsupported-version error and a failed listing. output_tail, combine_app_list_output
 * and decode_app_list_output shape the text that was read, and AppEntry serialises to ordered
 * JSON. Entry lines come from fixed_line, which pads the name column to thirty UTF-16 units, so
 * each test pins how the parser measures that column.
 */
#include "session/app_list_parser.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vantrel::session {
namespace {

// An entry line in scrcpy's fixed columns: the name padded to 30 UTF-16 units, a blank, the package.
// `name_units` is the name's length in UTF-16 units.
std::string fixed_line(std::string_view marker, std::string_view name, std::size_t name_units,
                       std::string_view package) {
  // For "Settings" (8 units) this adds 22 blanks, so the package begins one blank after the
  // thirty-unit column. name_units must not exceed 30, or the subtraction underflows.
  return fmt::format("{}{}{} {}", marker, name, std::string(30 - name_units, ' '), package);
}

TEST(AppListParser, ReadsFixedColumnsAndWrappedNames) {
  // The banner line is skipped. The long name leaves no room for a package on its own line, so the
  // next line supplies it. The trailing "\r\r\n" checks that every carriage return is dropped
  // before the package is taken. " * " marks a system entry (true) and " - " a non-system one.
  const std::string listing =
      "[server] INFO: List of apps:\n" + fixed_line(" * ", "Settings", 8, "com.android.settings") + "\n" +
      " - A reader with a name far too long for its column\n"
      "                                  com.example.reader\n" +
      fixed_line(" - ", "Maps", 4, "com.google.android.apps.maps") + "\r\r\n";
  EXPECT_EQ(parse_app_list(listing), (std::vector<AppEntry>{
                                         {"Settings", "com.android.settings", true},
                                         {"A reader with a name far too long for its column", "com.example.reader", false},
                                         {"Maps", "com.google.android.apps.maps", false},
                                     }));
}

// The CJK name is 30 bytes but 10 units. The five emoji are 20 bytes and 5 code points but 10
// units. Both are padded with 20 blanks, so a parser counting bytes or code points would split
// them in the wrong place.
TEST(AppListParser, CountsColumnsInUtf16Units) {
  // Ten CJK characters take ten units (thirty bytes); an emoji takes two units.
  const std::string cjk = "微信读书设置中心应用";
  const std::string emoji = "😀😀😀😀😀";
  const std::string listing = fixed_line(" * ", cjk, 10, "com.tencent.weread") + "\n" +
                              fixed_line(" - ", emoji, 10, "com.example.smile") + "\n";
  EXPECT_EQ(parse_app_list(listing), (std::vector<AppEntry>{
                                         {cjk, "com.tencent.weread", true},
                                         {emoji, "com.example.smile", false},
                                     }));
}

TEST(AppListParser, ContinuationLineIsConsumedWhateverItHolds) {
  struct Case {
    std::string listing;
    std::vector<AppEntry> entries;
  };
  const std::string long_name = " - Name that runs past the package column for sure";
  // A name line with no package consumes the next line as its package, whatever that line holds.
  // The entry counts only if that line is a single token. An empty line is consumed, so the
  // following fixed entry still parses. A log line is consumed and yields nothing, as do a name at
  // the end of input and an empty name. A short name followed by an indented package with a
  // trailing blank and CR is accepted.
  const std::vector<Case> cases = {
      {long_name + "\n   com.example.two words\n", {}},
      {long_name + "\n\n" + fixed_line(" - ", "Next", 4, "com.example.next"),
       {{"Next", "com.example.next", false}}},
      {long_name + "\n[server] WARN: something\n", {}},
      // The second entry line is taken as the first one's package, which is two words, so neither counts.
      {long_name + "\n" + fixed_line(" - ", "Next", 4, "com.example.next"), {}},
      {long_name, {}},
      {" * \ncom.example.nameless\n", {}},
      {" * Short\r\n  com.example.short \r\n", {{"Short", "com.example.short", true}}},
  };
  // Streaming the listing names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(parse_app_list(c.listing), c.entries) << c.listing;
}

TEST(AppListParser, SkipsLinesThatAreNoEntries) {
  // An entry needs exactly one leading blank, a "*" or "-" marker and a blank. A missing leading
  // blank, a "+" marker, two leading blanks and an empty name are all rejected, and so are the
  // banner lines.
  const std::string listing =
      "scrcpy 3.1 <https://github.com/Genymobile/scrcpy>\n"
      "List of apps:\n"
      "* Settings                        com.android.settings\n"
      " + Settings                       com.android.settings\n"
      "  * Settings                      com.android.settings\n" +
      fixed_line(" * ", "", 0, "com.example.noname") + "\n";
  EXPECT_TRUE(parse_app_list(listing).empty());
}

TEST(AppListParser, HostileNamesStayData) {
  // Shell characters in names and packages pass through untouched. Each invalid byte (0xff, 0xfe)
  // becomes U+FFFD, encoded EF BF BD. The width of 5 shows the column is measured after that
  // replacement, with each replacement character counted as one unit.
  const std::string listing = fixed_line(" - ", "'; rm -rf / #", 13, "com.example.quote") + "\n" +
                              fixed_line(" - ", "$(reboot) `id`", 14, "com.example.subst") + "\n" +
                              fixed_line(" - ", "bad\xff\xfe", 5, "com.example.bytes") + "\n" +
                              fixed_line(" - ", "Evil", 4, "com.example.a;reboot") + "\n";
  EXPECT_EQ(parse_app_list(listing), (std::vector<AppEntry>{
                                         {"'; rm -rf / #", "com.example.quote", false},
                                         {"$(reboot) `id`", "com.example.subst", false},
                                         {"bad\xEF\xBF\xBD\xEF\xBF\xBD", "com.example.bytes", false},
                                         {"Evil", "com.example.a;reboot", false},
                                     }));
}

// Every third app, including app 0, is a wrapped entry. The others use fixed columns, with a width
// of 2 CJK units plus the digits. For example "应用4999" is 6 units and gets 24 blanks.
TEST(AppListParser, ParsesFiveThousandApps) {
  std::string listing = "List of apps:\n";
  for (int i = 0; i < 5000; ++i) {
    if (i % 3 == 0) {
      listing += fmt::format(" - An app whose label is much longer than the column {}\n    com.example.app{}\n", i, i);
    } else {
      const std::string name = fmt::format("应用{}", i);
      listing += fixed_line(i % 2 == 0 ? " * " : " - ", name, 2 + std::to_string(i).size(),
                            fmt::format("com.example.app{}", i)) +
                 "\n";
    }
  }
  const auto entries = parse_app_list(listing);
  // ASSERT stops the test here, so the indexing below never reads past a short result.
  ASSERT_EQ(entries.size(), 5000u);
  EXPECT_EQ(entries[0].package, "com.example.app0");
  EXPECT_EQ(entries[4999].name, "应用4999");
  EXPECT_EQ(entries[4999].package, "com.example.app4999");
}

TEST(AppListResult, TellsAnOldScrcpyFromAFailedOrEmptyListing) {
  struct Case {
    std::string output;
    bool clean;
    std::expected<std::vector<AppEntry>, config::UserError> result;
  };
  const auto error = [](std::string code, std::string detail) {
    return std::unexpected(config::user_error_with_detail(config::make_user_error(code), detail));
  };
  const std::string settings = fixed_line(" * ", "Settings", 8, "com.android.settings");
  // An unknown, unrecognized or invalid option message that names list-apps, in any letter case,
  // gives apps.unsupportedVersion even on a clean exit with entries present. Any other option
  // error on a failed exit still yields the entries. With no entries, only an exact "List of
  // apps:" header and a clean exit give an empty list. Every other case is apps.listFailed, with
  // the output minus its trailing line end as the detail, or a fixed message when the output is
  // blank.
  const std::vector<Case> cases = {
      {"scrcpy: Unknown option --list-apps\r\n", false, error("apps.unsupportedVersion", "scrcpy: Unknown option --list-apps")},
      {"ERROR: unrecognized option '--LIST-APPS'", true, error("apps.unsupportedVersion", "ERROR: unrecognized option '--LIST-APPS'")},
      {"list-apps: invalid option\n" + settings, true, error("apps.unsupportedVersion", "list-apps: invalid option\n" + settings)},
      {"unknown option --foo\n" + settings, false, std::vector<AppEntry>{{"Settings", "com.android.settings", true}}},
      {"unknown option --foo\n", true, error("apps.listFailed", "unknown option --foo")},
      {"[server] INFO: List of apps:\n", true, std::vector<AppEntry>{}},
      {"[server] INFO: List of apps:\n", false, error("apps.listFailed", "[server] INFO: List of apps:")},
      {"[server] INFO: list of apps:\n", true, error("apps.listFailed", "[server] INFO: list of apps:")},
      {"", true, error("apps.listFailed", "未读取到应用列表")},
      {" \r\n ", false, error("apps.listFailed", "未读取到应用列表")},
  };
  for (const Case& c : cases) EXPECT_EQ(app_list_result(c.output, c.clean), c.result) << c.output;
}

TEST(AppListOutput, TailKeepsTheLast500CharactersTrimmedWithoutCarriageReturns) {
  // The input is "start ", then 600 "界", then "\r\n". The last 500 characters are 498 "界" plus
  // "\r\n", and dropping the CR and trimming leaves 498. So the cut happens before the clean-up,
  // and each "界" counts as one character, not three bytes.
  std::string long_text = "start ";
  for (int i = 0; i < 600; ++i) long_text += "界";
  long_text += "\r\n";
  const std::string tail = output_tail(long_text);
  EXPECT_EQ(tail, [] {
    std::string expected;
    for (int i = 0; i < 498; ++i) expected += "界";
    return expected;
  }());
  // Interior CRs are removed and the surrounding blanks are trimmed.
  EXPECT_EQ(output_tail("  line one\r\nline two\r\n"), "line one\nline two");
  EXPECT_EQ(output_tail(""), "");
}

TEST(AppListOutput, CombinesOutputsAndCapsWhatIsRead) {
  // stderr that is only whitespace is dropped. Otherwise stdout, one "\n" and the untrimmed stderr
  // are joined, even when stdout is empty.
  EXPECT_EQ(combine_app_list_output("out\n", " \n\t"), "out\n");
  EXPECT_EQ(combine_app_list_output("out\n", "  err\n"), "out\n\n  err\n");
  EXPECT_EQ(combine_app_list_output("", "err"), "\nerr");

  // The invalid lead byte C3 becomes U+FFFD, and the following "(" is kept.
  EXPECT_EQ(decode_app_list_output("ok \xc3\x28"), "ok \xEF\xBF\xBD(");
  const std::string huge(kMaxAppListOutputBytes + 10, 'x');
  // Output longer than the cap is cut to exactly kMaxAppListOutputBytes bytes.
  EXPECT_EQ(decode_app_list_output(huge).size(), kMaxAppListOutputBytes);
}

TEST(AppListOutput, EntryJsonKeysInOrder) {
  // ordered_json keeps the keys in the order name, package, system, and the CJK name comes out as
  // raw UTF-8.
  EXPECT_EQ(nlohmann::ordered_json(AppEntry{"设置", "com.android.settings", true}).dump(),
            R"({"name":"设置","package":"com.android.settings","system":true})");
}

}  // namespace
}  // namespace vantrel::session
