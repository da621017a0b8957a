/*
 * Tests how the user's videos folder is found. videos_dir_from_user_dirs parses user-dirs.dirs
 * text, and user_videos_dir reads that file through an injected Environment. The file is taken
 * from $XDG_CONFIG_HOME when that is absolute, else from $HOME/.config, and the result falls back
 * to $HOME/Videos. app_location_from then carries that result in AppLocation.videos_dir.
 */
#include "platform/user_dirs.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/app_paths.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::platform {
namespace {

// A usable value is an absolute path or one that starts with a bare $HOME followed by end or a
// slash, and $HOME must itself be set and absolute. Unquoted values end at the first blank, and
// backslash escapes are undone only inside quotes. An unusable later entry does not override an
// earlier usable one.
TEST(VideosDirFromUserDirs, ReadsTheLastUsableEntryAndExpandsHome) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> home;
    // std::nullopt here means the parser must return nothing, not a fallback folder.
    std::optional<std::string> expected;  // nothing: the text names no usable folder
  };
  const std::vector<Case> cases = {
      {"as the desktop writes it", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                   "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "/home/me", "/home/me/Videos"},
      {"a translated name", "XDG_VIDEOS_DIR=\"$HOME/视频\"\n", "/home/me", "/home/me/视频"},
      {"home itself", "XDG_VIDEOS_DIR=\"$HOME\"", "/home/me", "/home/me"},
      {"an absolute path", "XDG_VIDEOS_DIR=\"/srv/media/videos\"\n", std::nullopt, "/srv/media/videos"},
      {"unquoted, up to the first blank", "XDG_VIDEOS_DIR=$HOME/Clips # mine\n", "/home/me", "/home/me/Clips"},
      {"blanks around the name and the sign", "  XDG_VIDEOS_DIR = \"/v\"\r\n", "/home/me", "/v"},
      {"escaped characters inside quotes", "XDG_VIDEOS_DIR=\"$HOME/a \\\"b\\\" \\$c\"\n", "/home/me", "/home/me/a \"b\" $c"},
      {"the later entry wins", "XDG_VIDEOS_DIR=\"/first\"\nXDG_VIDEOS_DIR=\"/second\"\n", "/home/me", "/second"},
      {"a later unusable entry keeps the earlier one", "XDG_VIDEOS_DIR=\"/first\"\nXDG_VIDEOS_DIR=\"Videos\"\n",
       "/home/me", "/first"},
      {"no entry", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/me", std::nullopt},
      {"an empty file", "", "/home/me", std::nullopt},
      {"a commented entry", "# XDG_VIDEOS_DIR=\"/v\"\n", "/home/me", std::nullopt},
      {"a longer name", "XDG_VIDEOS_DIR_OLD=\"/v\"\n", "/home/me", std::nullopt},
      {"a relative path", "XDG_VIDEOS_DIR=\"Videos\"\n", "/home/me", std::nullopt},
      {"a tilde", "XDG_VIDEOS_DIR=\"~/Videos\"\n", "/home/me", std::nullopt},
      {"an empty value", "XDG_VIDEOS_DIR=\"\"\n", "/home/me", std::nullopt},
      {"another variable", "XDG_VIDEOS_DIR=\"$HOMEDIR/Videos\"\n", "/home/me", std::nullopt},
      {"an unclosed quote", "XDG_VIDEOS_DIR=\"/v\n", "/home/me", std::nullopt},
      {"home unset", "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", std::nullopt, std::nullopt},
      {"home relative", "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "me", std::nullopt},
  };
  // The presence check is an ASSERT so that a missing result is never dereferenced; the case name
  // in the message identifies the failing row.
  for (const Case& c : cases) {
    const auto dir = videos_dir_from_user_dirs(c.text, c.home);
    ASSERT_EQ(dir.has_value(), c.expected.has_value()) << c.name;
    if (dir) {
      EXPECT_EQ(dir->string(), *c.expected) << c.name;
    }
  }
}

// The lookup reads the real file where the environment says it is.
TEST(UserVideosDir, ReadsUserDirsFromTheConfigFolderElseFallsBackToHomeVideos) {
  // Both config locations live under one temporary root, so the real user's files are never read.
  vantrel::testing::TempDir temp;
  const auto home = temp / "home";
  const auto config_home = temp / "config";
  std::filesystem::create_directories(home / ".config");
  std::filesystem::create_directories(config_home);
  struct Case {
    const char* name;
    std::optional<std::string> in_config_home;  // the user-dirs.dirs of $XDG_CONFIG_HOME, if any
    std::optional<std::string> in_home_config;  // the one of $HOME/.config, if any
    // When false, XDG_CONFIG_HOME is absent from the Environment, so the lookup can only use
    // $HOME/.config.
    bool set_config_home;
    std::optional<std::string> home;
    std::optional<std::string> expected;
  };
  const std::string home_text = home.string();
  // Unlike the parser alone, a file that yields nothing still falls back to $HOME/Videos. Without
  // a usable home there is no fallback, so nothing is returned. In the first row, the file in
  // $HOME/.config pointing at "/no" shows that the XDG_CONFIG_HOME file takes precedence.
  const std::vector<Case> cases = {
      {"the file of XDG_CONFIG_HOME, with $HOME", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n", "XDG_VIDEOS_DIR=\"/no\"\n", true,
       home_text, home_text + "/Filme"},
      {"an absolute entry", "XDG_VIDEOS_DIR=\"/srv/videos\"\n", std::nullopt, true, home_text, "/srv/videos"},
      {"without XDG_CONFIG_HOME, the file in ~/.config", std::nullopt, "XDG_VIDEOS_DIR=\"$HOME/Clips\"\n", false,
       home_text, home_text + "/Clips"},
      {"no file", std::nullopt, std::nullopt, true, home_text, home_text + "/Videos"},
      {"a file without the entry", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt, true, home_text,
       home_text + "/Videos"},
      {"a relative entry", "XDG_VIDEOS_DIR=\"Videos/mine\"\n", std::nullopt, true, home_text, home_text + "/Videos"},
      {"no home, an absolute entry", "XDG_VIDEOS_DIR=\"/srv/videos\"\n", std::nullopt, true, std::nullopt,
       "/srv/videos"},
      {"no home, an entry below it", "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", std::nullopt, true, std::nullopt,
       std::nullopt},
      {"no home and no XDG_CONFIG_HOME", std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
      {"a relative home", std::nullopt, std::nullopt, false, "home", std::nullopt},
  };
  // Both files are removed before each row so that one row's files cannot leak into the next;
  // removing an absent file is not an error.
  for (const Case& c : cases) {
    std::filesystem::remove(config_home / "user-dirs.dirs");
    std::filesystem::remove(home / ".config" / "user-dirs.dirs");
    if (c.in_config_home) vantrel::testing::write_file_bytes(config_home / "user-dirs.dirs", *c.in_config_home);
    if (c.in_home_config) vantrel::testing::write_file_bytes(home / ".config" / "user-dirs.dirs", *c.in_home_config);
    Environment::Variables variables;
    if (c.home) variables["HOME"] = *c.home;
    if (c.set_config_home) variables["XDG_CONFIG_HOME"] = config_home.string();
    // The lookup sees only this explicit map and never the test process's environment.
    const auto dir = user_videos_dir(Environment(std::move(variables)));
    ASSERT_EQ(dir.has_value(), c.expected.has_value()) << c.name;
    if (dir) {
      EXPECT_EQ(dir->string(), *c.expected) << c.name;
    }
  }
}

// With a relative XDG_CONFIG_HOME, the file under $HOME/.config is read instead, and its $HOME
// entry expands to temp/home/V.
TEST(UserVideosDir, ARelativeXdgConfigHomeIsPassedOverForHomeConfig) {
  vantrel::testing::TempDir temp;
  std::filesystem::create_directories(temp / "home" / ".config");
  vantrel::testing::write_file_bytes(temp / "home" / ".config" / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/V\"\n");
  const Environment env(Environment::Variables{{"HOME", (temp / "home").string()}, {"XDG_CONFIG_HOME", "relative/config"}});
  EXPECT_EQ(user_videos_dir(env), temp / "home" / "V");
}

// The home does not exist, so no file is found and the fallback $HOME/Videos is expected, whether
// or not that folder exists.
TEST(AppLocation, CarriesTheVideosFolderResolvedAtStart) {
  const AppLocation location = app_location_from(Environment(Environment::Variables{{"HOME", "/nonexistent-home"}}));
  EXPECT_EQ(location.videos_dir, std::filesystem::path("/nonexistent-home/Videos"));
}

}  // namespace
}  // namespace vantrel::platform
