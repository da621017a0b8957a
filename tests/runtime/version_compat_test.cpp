/*
 * Pins down version handling for the scrcpy runtime. is_plain_version and parse_version accept
 * only dot-separated ASCII digit runs whose parts fit in 64-bit unsigned numbers, and
 * compare_versions orders two such strings. parse_scrcpy_version_output and version_from_dir_name
 * pull a version out of program output or a runtime folder name, and compat_status_for reports an
 * installed version against the best fit. probe_scrcpy_version runs the runtime's scrcpy with
 * --version and falls back to the directory name when that yields nothing. The ProbeTest fixture
 * installs fake programs that all append their runs to one shared log.
 */
#include "runtime/version_compat.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "support/child_remains.hpp"
#include "support/fake_scrcpy.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::runtime {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using std::chrono::milliseconds;

TEST(VersionTest, RecognisesPlainVersions) {
  // Leading zeros are allowed. Empty parts, a leading 'v', letters, spaces, commas and signs are
  // all rejected.
  const std::pair<const char*, bool> cases[] = {
      {"5.0.1", true},  {"5", true},       {"10.20.30.40", true}, {"007.1", true},
      {"", false},      {".", false},      {"5..1", false},       {".5.0", false},
      {"5.0.", false},  {"v5.0", false},   {"5.0.1a", false},     {"5 .0", false},
      {"5,0", false},   {"-1.0", false},   {"\xEF\xBC\x95", false},  // a full-width digit five
  };
  for (const auto& [text, plain] : cases) EXPECT_EQ(is_plain_version(text), plain) << text;
}

TEST(VersionTest, ParsesPartsAsUnsigned64BitNumbers) {
  using Parts = std::vector<std::uint64_t>;
  EXPECT_EQ(parse_version("5.0.1"), Parts({5, 0, 1}));
  EXPECT_EQ(parse_version("007.10"), Parts({7, 10}));
  // The largest uint64 value still parses. One more in any part, as on the next line, fails the
  // whole parse instead of wrapping.
  EXPECT_EQ(parse_version("18446744073709551615"), Parts({18446744073709551615ull}));
  EXPECT_EQ(parse_version("1.18446744073709551616"), std::nullopt);
  EXPECT_EQ(parse_version("99999999999999999999999"), std::nullopt);
  EXPECT_EQ(parse_version("5..0"), std::nullopt);
}

TEST(VersionTest, ComparesWithMissingPartsAsZero) {
  struct Case {
    const char* a;
    const char* b;
    VersionOrder order;
  };
  const Case cases[] = {
      {"5.0.1", "5.0.1", VersionOrder::Equal},
      {"5.0", "5.0.0", VersionOrder::Equal},
      {"5", "5.0.0.0", VersionOrder::Equal},
      {"05.0.1", "5.0.1", VersionOrder::Equal},
      {"5.0.1", "5.0.10", VersionOrder::Less},
      {"5.1", "5.0.1", VersionOrder::Greater},
      {"4.9.9", "5.0.1", VersionOrder::Less},
      {"5.0.0.1", "5.0", VersionOrder::Greater},
      {"18446744073709551615", "1", VersionOrder::Greater},
      {"18446744073709551616", "5.0.1", VersionOrder::Unknown},
      {"5.0.1", "18446744073709551616", VersionOrder::Unknown},
      {"v5.0.1", "5.0.1", VersionOrder::Unknown},
      {"", "", VersionOrder::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(VersionTest, FindsTheWordAfterScrcpyInOutput) {
  // "scrcpy" is matched without regard to case, and leading lower-case 'v's are stripped from the
  // next word, so "vvv5.0.1" gives "5.0.1". A later "scrcpy" can still match when an earlier one
  // is followed by a word that is not a version.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"scrcpy 3.3.1 <https://github.com/Genymobile/scrcpy>\n", "3.3.1"},
      {"Scrcpy v2.4", "2.4"},
      {"SCRCPY vvv5.0.1\r\n", "5.0.1"},
      {"Dependencies (compiled / linked):\r\n  - SDL: 2.30\r\nscrcpy 5.0.1\r\n", "5.0.1"},
      {"INFO: scrcpy\nscrcpy 5.0.1\n", "5.0.1"},  // a trailing "scrcpy" has no next word on its line
      {"scrcpy Version 5.0 scrcpy 4.1\n", "4.1"},
      {"scrcpy scrcpy 5.0\n", std::nullopt},  // the taken word is not looked at again
      {"scrcpy\t\xE3\x80\x80" "5.1\n", "5.1"},  // words split at any white space
      {"scrcpy V5.0\n", std::nullopt},        // only lower-case "v" is removed
      {"scrcpy-server 5.0\n", std::nullopt},
      {"version 5.0.1\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, version] : cases) EXPECT_EQ(parse_scrcpy_version_output(text), version) << text;
}

TEST(VersionTest, TakesTheVersionFromARuntimeDirectoryName) {
  // Only names carrying the given platform tag are read. As the cases show, "v3.1.-beta" yields
  // "3.1", while "v4..2", "vv5.0" and a bare tag yield nothing.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"scrcpy-linux-x86_64-v5.0.1", "5.0.1"},
      {"scrcpy-linux-x86_64-5.0", "5.0"},
      {"scrcpy-linux-x86_64-v3.1.-beta", "3.1"},
      {"scrcpy-linux-x86_64-v4..2", std::nullopt},
      {"scrcpy-linux-x86_64-vv5.0", std::nullopt},
      {"scrcpy-linux-x86_64-", std::nullopt},
      {"scrcpy-win64-v5.0.1", std::nullopt},
      {"my-scrcpy", std::nullopt},
  };
  for (const auto& [name, version] : cases) EXPECT_EQ(version_from_dir_name(name, "linux-x86_64"), version) << name;
}

TEST(CompatStatusTest, ComparesTheInstalledVersionWithTheBestFit) {
  struct Case {
    std::optional<std::string> installed;
    CompatStatus status;
  };
  // The status is "ok" only when the installed version compares Equal with the best fit "5.0.1". A
  // missing or unparsable version shows "unknown" as both installed and direction, and still
  // counts as a mismatch.
  const Case cases[] = {
      {std::nullopt, {"5.0.1", "unknown", "mismatch", "unknown"}},
      {"5.0.1", {"5.0.1", "5.0.1", "ok", "equal"}},
      {"5.0", {"5.0.1", "5.0", "mismatch", "older"}},
      {"5.0.1.0", {"5.0.1", "5.0.1.0", "ok", "equal"}},
      {"5.1", {"5.0.1", "5.1", "mismatch", "newer"}},
      {"4.9.9", {"5.0.1", "4.9.9", "mismatch", "older"}},
      {"5.18446744073709551616", {"5.0.1", "unknown", "mismatch", "unknown"}},
  };
  for (const auto& c : cases) EXPECT_EQ(compat_status_for(c.installed), c.status) << c.installed.value_or("<none>");
  // ordered_json keeps the field order, so the serialised keys appear as bestFit, installed,
  // status, direction.
  EXPECT_EQ(ordered_json(compat_status_for("5.1")).dump(),
            R"({"bestFit":"5.0.1","installed":"5.1","status":"mismatch","direction":"newer"})");
}

class ProbeTest : public ::testing::Test {
 protected:
  std::filesystem::path runtime(std::string_view name) { return dir_ / std::string(name); }
  // Every fake installed through this helper logs to the fixture's runs.jsonl, so runs can be
  // counted across several runtime directories.
  void fake_scrcpy(const std::filesystem::path& dir, const json& version_behaviour) {
    testing::install_fake_program(
        dir, "scrcpy", {{"record", (dir_ / "runs.jsonl").string()}, {"modes", {{"--version", version_behaviour}}}});
  }

  testing::TempDir dir_;
};

TEST_F(ProbeTest, ReadsStandardOutputThenStandardError) {
  struct Case {
    json behaviour;
    std::optional<std::string> version;
  };
  // Standard output is searched first, so its version beats the one on stderr. A non-zero exit
  // code does not discard a version printed on stderr.
  const Case cases[] = {
      {{{"stdout", {"scrcpy 5.1 <https://github.com/Genymobile/scrcpy>"}}, {"stderr", {"scrcpy 4.0"}}}, "5.1"},
      {{{"stderr", {"scrcpy 5.0.1"}}, {"exitCode", 1}}, "5.0.1"},
      {{{"stdout", {"no version here"}}, {"stderr", {"Scrcpy v2.4"}}}, "2.4"},
      {{{"stdout", {"nothing"}}}, std::nullopt},
  };
  for (const auto& c : cases) {
    testing::TempDir holder;
    // The directory name "my-runtime" has no version, so only the program's output can answer.
    auto dir = holder / "my-runtime";
    fake_scrcpy(dir, c.behaviour);
    EXPECT_EQ(probe_scrcpy_version(dir), c.version) << c.behaviour.dump();
  }
  auto runs = testing::read_fake_runs(dir_ / "runs.jsonl");
  ASSERT_EQ(runs.size(), std::size(cases));
  EXPECT_EQ(runs[0]["argv"], json({"--version"}));
  // The fake records its standard input as "null" for the probe run.
  EXPECT_EQ(runs[0]["stdin"], "null");
}

TEST_F(ProbeTest, FallsBackToTheDirectoryNameOfANonEmptyDirectory) {
  // A name-derived version counts only when the directory exists and has at least one entry.
  auto named = runtime("scrcpy-linux-x86_64-v5.0.1");
  auto other = runtime("other-runtime");
  auto empty_named = runtime("scrcpy-linux-x86_64-v4.0");
  std::filesystem::create_directories(named);
  std::filesystem::create_directories(other);
  std::filesystem::create_directories(empty_named);
  std::ofstream(named / "adb") << "x";
  std::ofstream(other / "adb") << "x";

  EXPECT_EQ(probe_scrcpy_version(named), "5.0.1");
  // Trailing empty and "." components do not change which name is read.
  EXPECT_EQ(probe_scrcpy_version(named / ""), "5.0.1");
  EXPECT_EQ(probe_scrcpy_version(named / "."), "5.0.1");
  EXPECT_EQ(probe_scrcpy_version(named / "." / ""), "5.0.1");
  EXPECT_EQ(probe_scrcpy_version(other), std::nullopt);
  EXPECT_EQ(probe_scrcpy_version(empty_named), std::nullopt);
  EXPECT_EQ(probe_scrcpy_version(runtime("scrcpy-linux-x86_64-v5.0.1-missing")), std::nullopt);

  // A scrcpy without a version in its output leaves the name to decide.
  fake_scrcpy(named, {{"stdout", {"usage: scrcpy [options]"}}});
  EXPECT_EQ(probe_scrcpy_version(named), "5.0.1");
  // A scrcpy that is not a program at all as well.
  std::filesystem::create_directories(empty_named);
  std::ofstream(empty_named / "scrcpy") << "not a program";
  // A file that cannot run gives no output version, and the directory, now non-empty, lets its
  // name answer.
  EXPECT_EQ(probe_scrcpy_version(empty_named), "4.0");
}

TEST_F(ProbeTest, AHangingScrcpyCountsAsGivingNoVersion) {
  auto named = runtime("scrcpy-linux-x86_64-v5.0.1");
  auto other = runtime("other-runtime");
  // The fake is set to hang after printing and to trap termination, so only the probe's timeout
  // ends it.
  fake_scrcpy(named, {{"stdout", {"scrcpy 9.9"}}, {"stayMs", -1}, {"onTerm", "trap"}});
  fake_scrcpy(other, {{"stdout", {"scrcpy 9.9"}}, {"stayMs", -1}, {"onTerm", "trap"}});
  EXPECT_EQ(probe_scrcpy_version(named, milliseconds(2'000)), "5.0.1");
  EXPECT_EQ(probe_scrcpy_version(other, milliseconds(2'000)), std::nullopt);
  // A loaded machine may kill a probe before it has recorded its run.
  EXPECT_LE(testing::read_fake_runs(dir_ / "runs.jsonl").size(), 2u);
  // Every timed-out probe must be killed and reaped, leaving no child behind.
  EXPECT_FALSE(testing::any_child_remains());
}

}  // namespace
}  // namespace vantrel::runtime
