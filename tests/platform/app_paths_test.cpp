/*
 * Table tests for how the data directory and the temporary directory are picked from given
 * variable values, and for how an environment snapshot answers lookups. The resolvers take
 * optional strings, so each case can pass unset, empty, relative or trailing-slash values without
 * touching the real environment; only the last test compares a snapshot with getenv.
 */
#include "platform/app_paths.hpp"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"


namespace vantrel::platform {
namespace {

TEST(AppDataDir, PrefersAnAbsoluteXdgDataHomeThenTheHomeDirectory) {
  struct Case {
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    std::optional<std::string> expected;  // nothing: the lookup fails
  };
  // Only an absolute XDG_DATA_HOME is used. An empty or relative one falls back to HOME plus
  // .local/share, and a trailing slash is not doubled. When neither gives an absolute path, as
  // with HOME set to ~, the result is the error "unknown path".
  const std::vector<Case> cases = {
      {"/data/share", "/home/ann", "/data/share/Vantrel2"},
      {"/data/share/", "/home/ann", "/data/share/Vantrel2"},
      {"/data/share", std::nullopt, "/data/share/Vantrel2"},
      {"", "/home/ann", "/home/ann/.local/share/Vantrel2"},
      {"relative/share", "/home/ann", "/home/ann/.local/share/Vantrel2"},
      {std::nullopt, "/home/ann", "/home/ann/.local/share/Vantrel2"},
      {std::nullopt, "/home/ann/", "/home/ann/.local/share/Vantrel2"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"", "", std::nullopt},
      {"relative/share", "relative/home", std::nullopt},
      {std::nullopt, "~", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto dir = app_data_dir_from(c.xdg_data_home, c.home);
    // Each input is named in the label, with (unset) for a missing one, so a failing row of the
    // loop can be told apart.
    const std::string label = "XDG_DATA_HOME=" + c.xdg_data_home.value_or("(unset)") +
                              " HOME=" + c.home.value_or("(unset)");
    if (c.expected) {
      ASSERT_TRUE(dir.has_value()) << label;
      EXPECT_EQ(dir->string(), *c.expected) << label;
    } else {
      ASSERT_FALSE(dir.has_value()) << label;
      EXPECT_EQ(dir.error(), "unknown path") << label;
    }
  }
}

TEST(TempDir, TakesTmpdirOnlyWhenItNamesADirectory) {
  vantrel::testing::TempDir temp;
  vantrel::testing::write_file_bytes(temp / "file", "x");
  // Only an absolute path naming an existing directory is taken. Unset, empty, missing and
  // relative values, and a regular file, all fall back to /tmp; the file is written first so its
  // case names something that exists but is not a directory.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {temp.path().string(), temp.path().string()},
      {std::nullopt, "/tmp"},
      {"", "/tmp"},
      {"/nonexistent-dir", "/tmp"},
      {"relative/dir", "/tmp"},
      {(temp / "file").string(), "/tmp"},
  };
  for (const auto& [tmpdir, expected] : cases) {
    EXPECT_EQ(temp_dir_from(tmpdir).string(), expected) << tmpdir.value_or("(unset)");
  }
}

TEST(AppLocation, ResolvesTheDataDirectoryFromTheGivenEnvironment) {
  const AppLocation location = app_location_from(Environment({{"XDG_DATA_HOME", "/data/share"}, {"HOME", "/home/ann"}}));
  ASSERT_TRUE(location.app_data_dir.has_value());
  EXPECT_EQ(*location.app_data_dir, std::filesystem::path("/data/share/Vantrel2"));
  // Lookups answer from the given variables only: PATH, never given, reads as nothing.
  EXPECT_EQ(location.env.get("HOME"), "/home/ann");
  EXPECT_EQ(location.env.get("PATH"), std::nullopt);

  EXPECT_EQ(app_location_from(Environment()).app_data_dir.error(), "unknown path");
}

TEST(AppLocation, TakesTheProcessEnvironmentAsItIsAtStart) {
  const Environment env = Environment::of_process();
  for (const char* name : {"PATH", "HOME", "VANTREL_SURELY_UNSET_VARIABLE"}) {
    const char* value = std::getenv(name);
    EXPECT_EQ(env.get(name), value != nullptr ? std::optional<std::string>(value) : std::nullopt) << name;
  }
}

}  // namespace
}  // namespace vantrel::platform
