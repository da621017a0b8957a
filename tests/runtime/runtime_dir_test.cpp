/*
 * Tests the runtime directory logic. platform_asset_kind_for maps an OS and architecture to an
 * asset tag and archive extension. A configured scrcpy directory is validated and falls back to
 * the default named from the tag, and a refused setting logs a warning. missing_runtime_files
 * lists the required executables that are absent, and EnvStatus serialises its fields to JSON in a
 * fixed key order.
 */
#include "runtime/runtime_dir.hpp"

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/logger.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::runtime {
namespace {

using nlohmann::ordered_json;

// Creates the parent directories first, then a one-byte file, so the path exists as a regular
// file.
void touch(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

TEST(PlatformTableTest, FindsTheRowOfTheSystem) {
  struct Case {
    std::string os;
    std::string arch;
    std::string tag;
    std::string extension;
  };
  const Case cases[] = {
      {"windows", "x86_64", "win64", "zip"},           {"windows", "aarch64", "winarm64", "zip"},
      {"linux", "x86_64", "linux-x86_64", "tar.gz"},    {"macos", "aarch64", "macos-aarch64", "tar.gz"},
      {"macos", "x86_64", "macos-x86_64", "tar.gz"},
  };
  for (const auto& c : cases) {
    auto kind = platform_asset_kind_for(c.os, c.arch);
    ASSERT_TRUE(kind.has_value()) << c.os << "/" << c.arch;
    EXPECT_EQ(kind->tag, c.tag);
    EXPECT_EQ(kind->extension, c.extension);
  }
  // An unsupported pair yields an error text that ends with the pair itself, written as os/arch.
  EXPECT_EQ(platform_asset_kind_for("linux", "aarch64").error(), "当前平台暂不受支持：linux/aarch64");
  EXPECT_EQ(platform_asset_kind_for("plan9", "mips").error(), "当前平台暂不受支持：plan9/mips");
}

// Expects an x86_64 Linux build. The default directory name is "scrcpy-", the tag and "-v5.0.1".
TEST(PlatformTableTest, ThisBuildUsesTheLinuxRowForItsDefaultDirectory) {
  auto kind = platform_asset_kind();
  ASSERT_TRUE(kind.has_value()) << kind.error();
  EXPECT_EQ(kind->tag, "linux-x86_64");
  EXPECT_EQ(kind->extension, "tar.gz");
  EXPECT_EQ(default_scrcpy_dir_name(*kind), "scrcpy-linux-x86_64-v5.0.1");
}

// Unicode white space is trimmed from both ends, including ideographic and no-break spaces. The
// rest must be absolute, and, after following links, must not be a regular file. Paths that do not
// exist are accepted, and a path containing NUL is refused.
TEST(CustomDirTest, AcceptsOnlyTrimmedAbsolutePathsThatAreNotFiles) {
  testing::TempDir dir;
  touch(dir / "a-file");
  std::filesystem::create_directories(dir / "a-dir");
  // A link to a file is refused like the file itself, while a link to a directory is accepted as
  // the link's own path.
  std::filesystem::create_symlink(dir / "a-file", dir / "link-to-file");
  std::filesystem::create_symlink(dir / "a-dir", dir / "link-to-dir");
  const std::string root = dir.path().string();
  struct Case {
    std::optional<std::string> configured;
    std::optional<std::string> usable;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" \t\n ", std::nullopt},
      {"\xE3\x80\x80", std::nullopt},  // an ideographic space alone
      {"relative/dir", std::nullopt},
      {"./dir", std::nullopt},
      {" " + root + "/not-yet  ", root + "/not-yet"},
      {"\xE3\x80\x80" + root + "/a-dir\xC2\xA0", root + "/a-dir"},
      {root + "/a-file", std::nullopt},
      {root + "/link-to-file", std::nullopt},
      {root + "/link-to-dir", root + "/link-to-dir"},
      {root + "/a-file/below", root + "/a-file/below"},  // cannot exist, so not a file either
      {root + std::string("/with\0nul", 9), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(usable_custom_dir(c.configured), c.usable) << c.configured.value_or("<none>");
  }
}

// Blank or absent settings fall back silently. A non-blank but unusable setting also falls back,
// and its trimmed text is reported as refused. A usable setting is used as given, after trimming.
TEST(CustomDirTest, FallsBackToTheDefaultDirectoryAndNamesTheRefusedText) {
  testing::TempDir dir;
  const std::filesystem::path app_data = dir / "Vantrel2";
  const std::filesystem::path default_dir = app_data / "scrcpy-linux-x86_64-v5.0.1";
  struct Case {
    std::optional<std::string> configured;
    std::filesystem::path dir;
    std::optional<std::string> refused;
  };
  const Case cases[] = {
      {std::nullopt, default_dir, std::nullopt},
      {"   ", default_dir, std::nullopt},
      {" relative/dir ", default_dir, "relative/dir"},
      {"/opt/scrcpy ", "/opt/scrcpy", std::nullopt},
  };
  for (const auto& c : cases) {
    // app_data is never created here, so the choice depends on the text alone and not on what
    // exists on disk.
    auto choice = choose_scrcpy_dir(app_data, c.configured);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->dir, c.dir);
    EXPECT_EQ(choice->refused, c.refused);
  }
}

// Only the refused relative text logs, and it logs on every call with no deduplication. Padding is
// trimmed first, so both calls write the same line, giving exactly two lines.
TEST(CustomDirTest, ResolvingARefusedDirectoryWritesOneWarnLineEachTime) {
  testing::TempDir dir;
  config::init_logger(dir / "logs", std::nullopt);
  ASSERT_TRUE(config::logger_initialized());
  for (const char* silent : {"", "  ", "/opt/scrcpy"}) {
    (void)resolve_scrcpy_dir(dir / "Vantrel2", std::optional<std::string>(silent));
  }
  (void)resolve_scrcpy_dir(dir / "Vantrel2", std::nullopt);
  (void)resolve_scrcpy_dir(dir / "Vantrel2", std::optional<std::string>(" relative/dir "));
  (void)resolve_scrcpy_dir(dir / "Vantrel2", std::optional<std::string>("relative/dir"));

  std::vector<std::string> lines;
  // Every file in the log folder is read, since the test does not depend on the log file's name.
  for (const auto& entry : std::filesystem::directory_iterator(dir / "logs")) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  const std::string expected_end =
      "配置中的自定义 scrcpy 目录不可用（须为绝对路径且不是文件），已回落到约定目录：relative/dir";
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_NE(line.find("[env]"), std::string::npos) << line;
    EXPECT_NE(line.find("WARN"), std::string::npos) << line;
    // The line ends with the trimmed refused text, so the padded and unpadded settings cannot be
    // told apart in the log.
    EXPECT_TRUE(line.ends_with(expected_end)) << line;
  }
}

// Names come in the order scrcpy, then adb. A directory under a required name counts as missing,
// and ".exe" names do not satisfy the bare names.
TEST(MissingFilesTest, ListsRequiredFilesThatAreNotRegularFilesInOrder) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> dirs;
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {{}, {}, {"scrcpy", "adb"}},
      {{"scrcpy"}, {}, {"adb"}},
      {{"adb"}, {}, {"scrcpy"}},
      {{"scrcpy", "adb"}, {}, {}},
      {{"scrcpy"}, {"adb"}, {"adb"}},
      {{"scrcpy.exe", "adb.exe"}, {}, {"scrcpy", "adb"}},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    for (const auto& f : c.files) touch(dir / f);
    for (const auto& d : c.dirs) std::filesystem::create_directories(dir / d);
    EXPECT_EQ(missing_runtime_files(dir.path()), c.missing);
  }
  // A link to a regular file counts as present, while a dangling link counts as missing.
  testing::TempDir links;
  touch(links / "real-scrcpy");
  std::filesystem::create_symlink(links / "real-scrcpy", links / "scrcpy");
  std::filesystem::create_symlink(links / "gone", links / "adb");
  EXPECT_EQ(missing_runtime_files(links.path()), std::vector<std::string>{"adb"});
  // A directory that does not exist lists both names rather than failing.
  EXPECT_EQ(missing_runtime_files(links / "does-not-exist"), (std::vector<std::string>{"scrcpy", "adb"}));
  EXPECT_EQ(join_missing_names({"scrcpy", "adb"}), "scrcpy、adb");
}

// Aggregate order gives dir, dirHint, ready, missing and isCustom, and ordered_json keeps that
// order in the dump.
TEST(EnvStatusTest, JsonHasItsKeysInOrder) {
  EnvStatus status{"/r", "hint", false, {"adb"}, true};
  EXPECT_EQ(ordered_json(status).dump(),
            R"({"dir":"/r","dirHint":"hint","ready":false,"missing":["adb"],"isCustom":true})");
}

}  // namespace
}  // namespace vantrel::runtime
